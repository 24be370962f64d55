#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
struct xcb_connection_t;

// Puts parts of a BGRX32 frame straight into a widget's X window through the application's own
// X connection, so that a changing remote screen costs the GUI thread nothing: the session
// thread writes what FreeRDP has just drawn, as xfreerdp does. Only made where the window's
// pixels are the frame's (24-bit true colour, 32 bits per pixel, the host's byte order);
// elsewhere the widget paints through Qt as usual. A frame of another size than its place in
// the window is scaled here, part by part, as Qt would paint it.
//
// Calls to write() must not overlap (the session serialises them under its frame lock).
class X11FrameWriter {
public:
    // Null when the widget is not an X window whose pixel layout matches the frame.
    static std::unique_ptr<X11FrameWriter> forWidget(QWidget* widget);
    ~X11FrameWriter();
    X11FrameWriter(const X11FrameWriter&) = delete;
    X11FrameWriter& operator=(const X11FrameWriter&) = delete;

    // Writes what frame (RGB32), drawn at target in the window, shows in area (a part of the
    // window), and sends it.
    void write(const QImage& frame, const QRect& target, const QRegion& area);

private:
    // Writes rect of the pixels (clipped to them) with its top-left corner at at.
    void put(const std::uint8_t* pixels, int width, int height, int stride, QRect rect, QPoint at);

    X11FrameWriter(xcb_connection_t* connection, std::uint32_t window, std::uint32_t gc,
                   std::uint8_t depth);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    std::size_t maximumRequestBytes_;
    std::vector<std::uint8_t> rows_;
    QImage scaledPart_; // reused from one scaled write to the next
};
