/*
 * Builds the list of launcher image files, pairing each file name with a function that draws it.
 * Nothing is drawn here, so the caller decides when each entry runs. Fixed entries come first.
 * Loops then add the families: one icon per social network, three states per button colour, one
 * icon per button glyph, and a normal and a disabled logo per package variant. Every lambda
 * captures its arguments by value, so entries stay valid after the loops and this function return.
 */
#include "artwork.h"

namespace imagegen {

std::vector<TArtwork> launcherArtwork()
{
    // Drawings that need arguments are wrapped in capture-free lambdas so every entry fits the
    // same no-argument std::function.
    std::vector<TArtwork> artwork = {
        {QStringLiteral("BackgroundImage.jpg"), &backgroundImage},
        {QStringLiteral("HalvrinLogo.png"), &makerLogo},
        {QStringLiteral("icircle.png"), &infoIcon},
        {QStringLiteral("ProgressBar.png"), &progressBar},
        {QStringLiteral("ProgressBar_BG.png"), &progressBarBackground},
        {QStringLiteral("scrollbar-texture-vertical.png"), &scrollBarTexture},
        {QStringLiteral("scrollbar-handle-vertical.png"), &scrollBarHandle},
        {QStringLiteral("scrollbar-buttonup-up.png"), [] { return scrollBarArrow(true, false); }},
        {QStringLiteral("scrollbar-buttonup-down.png"), [] { return scrollBarArrow(true, true); }},
        {QStringLiteral("scrollbar-buttondown-up.png"), [] { return scrollBarArrow(false, false); }},
        {QStringLiteral("scrollbar-buttondown-down.png"), [] { return scrollBarArrow(false, true); }},
        {QStringLiteral("dropdown-arrow.png"), &dropDownArrow},
        {QStringLiteral("menu-arrow.png"), &menuArrow},
        {QStringLiteral("hint-background.png"), &hintBackground},
        {QStringLiteral("clientpackage-background.png"), &packageBackground},
        {QStringLiteral("LauncherLogo_QT.png"), [] { return splashImage(QStringLiteral("Launcher")); }},
        {QStringLiteral("LauncherLogo_UpdatingLauncher.png"), [] { return splashImage(QStringLiteral("Updating")); }},
        {QStringLiteral("KorvaneLogo_LaunchingClient.png"), [] { return splashImage(QStringLiteral("Launching")); }},
    };

    for (const QString& network : {QStringLiteral("Discord"), QStringLiteral("YouTube"), QStringLiteral("Facebook"),
                                   QStringLiteral("Twitter"), QStringLiteral("Instagram")}) {
        // One string both names the file and selects the drawing, so the two cannot drift apart.
        artwork.push_back({network + QStringLiteral(".png"), [network] { return socialIcon(network); }});
    }

    const struct
    {
        const char* name;
        QColor top;
        QColor bottom;
    } buttonColours[] = {
        {"Blue", QColor(0x3C, 0x7F, 0xC8), QColor(0x15, 0x36, 0x66)},
        {"Green", QColor(0x6F, 0xB5, 0x34), QColor(0x25, 0x55, 0x10)},
        {"Orange", QColor(0xEC, 0x96, 0x2A), QColor(0x86, 0x40, 0x08)},
        {"Red", QColor(0xD0, 0x42, 0x34), QColor(0x62, 0x12, 0x0E)},
    };
    for (const auto& colour : buttonColours) {
        for (const QString& state : {QStringLiteral("idle"), QStringLiteral("hover"), QStringLiteral("pressed")}) {
            // Copied into locals so the lambda holds values, not a reference into buttonColours,
            // which is destroyed when this function returns.
            const QColor top = colour.top;
            const QColor bottom = colour.bottom;
            // Four colours times three states give twelve files, for example
            // Button_Blue_hover.png.
            artwork.push_back({QStringLiteral("Button_%1_%2.png").arg(QLatin1String(colour.name), state),
                               [top, bottom, state] { return button(top, bottom, state); }});
        }
    }
    for (const QString& icon :
         {QStringLiteral("Download"), QStringLiteral("Update"), QStringLiteral("Play"), QStringLiteral("Error")}) {
        artwork.push_back({QStringLiteral("Icon_%1.png").arg(icon), [icon] { return buttonIcon(icon); }});
    }

    for (const QString& variant : {QStringLiteral("QT"), QStringLiteral("Classic"), QStringLiteral("Preview"),
                                   QStringLiteral("Beta"), QStringLiteral("Test")}) {
        artwork.push_back(
            {QStringLiteral("KorvaneLogo_%1.png").arg(variant), [variant] { return packageLogo(variant); }});
        // The disabled file redraws the same logo and passes it through disabledVersion, so both
        // versions share one layout.
        artwork.push_back({QStringLiteral("KorvaneLogo_%1_disabled.png").arg(variant),
                           [variant] { return disabledVersion(packageLogo(variant)); }});
    }
    return artwork;
}

} // namespace imagegen
