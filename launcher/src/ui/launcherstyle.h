#pragma once

#include <QString>

class QWidget;

namespace korvane::launcher {

// Style sheets name the 1x images; on a screen scaled above 100 % Qt draws their
// "@2x" variants instead, but it reads a border-image's slice widths in the
// pixels of the image it loaded. This gives every border-image of style the
// slice widths for the image density the widget's screen gets, so the slices
// stay where they were drawn at any scale.
QString styleForScreen(const QString& style, const QWidget* widget);
// The density of the images Qt picks for the widget: 2 above 100 %, else 1.
int imageDensity(const QWidget* widget);
// style with every border-image's slice widths multiplied by density.
QString borderImagesAtDensity(const QString& style, int density);

// The vertical scroll bar of the launcher's scrolling parts (hint texts, the
// package grid), drawn with the launcher's own images: the groove's rounded
// ends are 6-pixel slices above and below a middle that stretches, the handle
// the same, and the arrow buttons sit in the 12-pixel margins at both ends.
// Every part is styled, so none falls back to the platform's light boxes.
inline constexpr const char* VERTICAL_SCROLL_BAR_STYLE =
    "QScrollBar:vertical { border-image: url(:/images/launcher/scrollbar-texture-vertical.png) 6 0 6 0 stretch "
    "stretch; border-width: 6px 0px 6px 0px; width: 12px; margin: 12px 0px 12px 0px; background: transparent; } "
    "QScrollBar::handle:vertical { border-image: url(:/images/launcher/scrollbar-handle-vertical.png) 6 0 6 0 "
    "stretch stretch; border-width: 6px 0px 6px 0px; min-height: 12px; } "
    "QScrollBar::add-line:vertical { height: 12px; width: 12px; subcontrol-position: bottom; subcontrol-origin: "
    "margin; border: none; background: transparent; } "
    "QScrollBar::sub-line:vertical { height: 12px; width: 12px; subcontrol-position: top; subcontrol-origin: margin; "
    "border: none; background: transparent; } "
    "QScrollBar::up-arrow:vertical { image: url(:/images/launcher/scrollbar-buttonup-up.png); width: 12px; "
    "height: 12px; } "
    "QScrollBar::up-arrow:vertical:pressed { image: url(:/images/launcher/scrollbar-buttonup-down.png); } "
    "QScrollBar::down-arrow:vertical { image: url(:/images/launcher/scrollbar-buttondown-up.png); width: 12px; "
    "height: 12px; } "
    "QScrollBar::down-arrow:vertical:pressed { image: url(:/images/launcher/scrollbar-buttondown-down.png); } "
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

// The context menus (pause, speed limit, verify, uninstall, resume) in the
// window's dark look rather than the platform's light one.
inline constexpr const char* MENU_STYLE =
    "QMenu { background-color: #2A2A2A; color: #DADABC; border: 1px solid #555; font-family: \"Liberation Sans\"; "
    "font-size: 12px; font-weight: bold; padding: 3px 0px; } "
    "QMenu::item { padding: 4px 20px 4px 24px; background: transparent; } "
    "QMenu::item:selected { background-color: #4A4A4A; } "
    "QMenu::item:disabled { color: #7A7A6A; } "
    "QMenu::indicator { width: 10px; height: 10px; left: 7px; border: 1px solid #888; } "
    "QMenu::indicator:unchecked { background: #3A3A3A; } "
    "QMenu::indicator:checked { background: #8ED838; } "
    "QMenu::right-arrow { image: url(:/images/launcher/menu-arrow.png); width: 6px; height: 10px; right: 6px; } "
    "QMenu::separator { height: 1px; background: #555; margin: 3px 8px; }";

} // namespace korvane::launcher
