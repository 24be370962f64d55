#include "X11FrameWriter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int frameDepth = 24;
constexpr int frameBitsPerPixel = 32;
// PutImage's fixed part, in bytes.
constexpr std::size_t putImageHeaderBytes = 24;

// The visual of the window, searched in the screen that holds it.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id)
                    return visuals.data;
            }
        }
    }
    return nullptr;
}

bool pixmapFormatMatches(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == frameBitsPerPixel &&
                   formats.data->scanline_pad == frameBitsPerPixel;
    }
    return false;
}

} // namespace

std::unique_ptr<X11FrameWriter> X11FrameWriter::forWidget(QWidget* widget) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !widget->testAttribute(Qt::WA_NativeWindow) ||
        widget->devicePixelRatio() != 1 || std::endian::native != std::endian::little)
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t window = xcb_window_t(widget->winId());

    // Asked once per connection, so the round trips do not matter.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    bool matches = false;
    std::uint8_t depth = 0;
    if (geometry && attributes) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_visualtype_t* visual = findVisual(setup, attributes->visual);
        depth = geometry->depth;
        matches = depth == frameDepth && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                  pixmapFormatMatches(setup, depth) && visual &&
                  visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
                  visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
    }
    std::free(geometry);
    std::free(attributes);
    if (!matches)
        return nullptr;

    const xcb_gcontext_t gc = xcb_generate_id(connection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return std::unique_ptr<X11FrameWriter>(new X11FrameWriter(connection, window, gc, depth));
}

X11FrameWriter::X11FrameWriter(xcb_connection_t* connection, std::uint32_t window, std::uint32_t gc,
                               std::uint8_t depth)
    : connection_(connection), window_(window), gc_(gc), depth_(depth),
      maximumRequestBytes_(std::size_t(xcb_get_maximum_request_length(connection)) * 4) {}

X11FrameWriter::~X11FrameWriter() {
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

void X11FrameWriter::write(const QImage& frame, const QRect& target, const QRegion& area) {
    const QRegion visible = area.intersected(target);
    if (target.size() == frame.size()) {
        for (const QRect& rect : visible)
            put(frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()),
                rect.translated(-target.topLeft()), rect.topLeft());
    } else {
        for (const QRect& rect : visible) {
            if (scaledPart_.width() < rect.width() || scaledPart_.height() < rect.height())
                scaledPart_ =
                    QImage(rect.size().expandedTo(scaledPart_.size()), QImage::Format_RGB32);
            {
                QPainter painter(&scaledPart_);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setClipRect(QRect(QPoint(0, 0), rect.size()));
                painter.drawImage(target.translated(-rect.topLeft()), frame);
            }
            put(scaledPart_.constBits(), scaledPart_.width(), scaledPart_.height(),
                int(scaledPart_.bytesPerLine()), QRect(QPoint(0, 0), rect.size()), rect.topLeft());
        }
    }
    xcb_flush(connection_);
}

void X11FrameWriter::put(const std::uint8_t* pixels, int width, int height, int stride, QRect rect,
                         QPoint at) {
    const QPoint shift = at - rect.topLeft();
    rect &= QRect(0, 0, width, height);
    if (rect.isEmpty())
        return;
    const std::size_t rowBytes = std::size_t(rect.width()) * 4;
    // A big rectangle goes in bands that each fit in one request.
    const int bandRows = int(std::max<std::size_t>(1, (maximumRequestBytes_ - putImageHeaderBytes) /
                                                          std::max<std::size_t>(rowBytes, 1)));
    for (int top = rect.top(); top <= rect.bottom(); top += bandRows) {
        const int rows = std::min(bandRows, rect.bottom() + 1 - top);
        const std::uint8_t* first =
            pixels + std::size_t(top) * std::size_t(stride) + std::size_t(rect.left()) * 4;
        const std::uint8_t* data = first;
        if (std::size_t(stride) != rowBytes) {
            // Rows of a part of the frame are not adjacent: gather them.
            rows_.resize(rowBytes * std::size_t(rows));
            for (int row = 0; row < rows; ++row)
                std::memcpy(rows_.data() + rowBytes * std::size_t(row),
                            first + std::size_t(row) * std::size_t(stride), rowBytes);
            data = rows_.data();
        }
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      std::uint16_t(rect.width()), std::uint16_t(rows),
                      std::int16_t(rect.left() + shift.x()), std::int16_t(top + shift.y()), 0,
                      depth_, std::uint32_t(rowBytes * std::size_t(rows)), data);
    }
}
