#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// Clipboard content in the forms the RDP clipboard channel carries, and back: text as
// CF_UNICODETEXT (UTF-16LE, CRLF line ends, a NUL at the end), images as device-independent
// bitmaps (CF_DIB, CF_DIBV5) or as PNG under a registered name. What the server sends is
// checked before use; a malformed bitmap gives a null image.
class ClipboardFormats {
public:
    static constexpr std::uint32_t unicodeText = 13; // CF_UNICODETEXT
    static constexpr std::uint32_t dib = 8;          // CF_DIB
    static constexpr std::uint32_t dibV5 = 17;       // CF_DIBV5
    // Registered formats carry a name and an id of the announcer's choosing; ours for PNG.
    static constexpr std::uint32_t png = 0xD011;
    static constexpr const char* pngName = "PNG";

    static QByteArray encodeText(const QString& text);
    // Stops at the first NUL; an odd last byte is dropped.
    static QString decodeText(const QByteArray& data);

    // A BITMAPINFOHEADER and 24-bit rows: the form every reader takes (transparency is lost).
    static QByteArray encodeDib(const QImage& image);
    // A BITMAPV5HEADER and 32-bit rows with alpha.
    static QByteArray encodeDibV5(const QImage& image);
    // CF_DIB or CF_DIBV5 (any header Qt's BMP reader knows). A bitmap whose alpha is zero
    // everywhere is taken as opaque, as some programs leave the alpha bytes unset.
    static QImage decodeDib(const QByteArray& data);

    static QByteArray encodePng(const QImage& image);
    static QImage decodePng(const QByteArray& data);
};
