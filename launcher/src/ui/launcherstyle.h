#pragma once

namespace korvane::launcher {

// The vertical scroll bar of the launcher's scrolling parts (hint texts, the
// package grid), drawn with the launcher's own images.
inline constexpr const char* VERTICAL_SCROLL_BAR_STYLE =
    "QScrollBar:vertical { border-image: url(:/images/launcher/scrollbar-texture-vertical.png) 6 6 6 6 repeat; "
    "border-width: 6px; width: 12px; margin: 12px 0 12px 0; } "
    "QScrollBar::handle:vertical { border-image: url(:/images/launcher/scrollbar-handle-vertical.png) 6 6 6 6 "
    "repeat; border-width: 6px; min-height: 12px; } "
    "QScrollBar::add-line:vertical { height: 12px; subcontrol-position: bottom; subcontrol-origin: margin; } "
    "QScrollBar::sub-line:vertical { height: 12px; subcontrol-position: top; subcontrol-origin: margin; } "
    "QScrollBar::up-arrow:vertical { image: url(:/images/launcher/scrollbar-buttonup-up.png); } "
    "QScrollBar::up-arrow:vertical:pressed { image: url(:/images/launcher/scrollbar-buttonup-down.png); } "
    "QScrollBar::down-arrow:vertical { image: url(:/images/launcher/scrollbar-buttondown-up.png); } "
    "QScrollBar::down-arrow:vertical:pressed { image: url(:/images/launcher/scrollbar-buttondown-down.png); } "
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

} // namespace korvane::launcher
