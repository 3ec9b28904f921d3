/*
 * Builds one column of settings: theme, app icon, zoom and the reduce-motion state. Zoom is bound
 * both ways to the shared ZoomState: the stepper writes its level there and takes back levels set
 * elsewhere. The preferences object goes only to the icon picker, and the reduce-motion text is
 * read once, when the pane is built.
 */
#include "Tolvane/Settings/AppearanceSettings.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/ThemePicker.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Setup/GuidedTour.h"

namespace tolvane {

QString AppearanceSettings::zoomText(double value) {
    // Non-finite input becomes 0 before the conversion to an integer; other values drop their
    // fraction and are clamped. So 1.9 gives 1 and "110%", -2.7 gives -2 and "80%", and 9 gives 4
    // and "140%".
    const double whole = std::isfinite(value) ? std::clamp(std::trunc(value), -2.0, 4.0) : 0.0;
    const long percent = std::lround((whole + 10) / 10 * 100);
    return QString::number(percent) + QLatin1Char('%');
}

QString AppearanceSettings::reduceMotionText(bool on) {
    return on ? QStringLiteral("On · from System") : QStringLiteral("Off · from System");
}

AppearanceSettings::AppearanceSettings(Preferences& defaults, QWidget* parent) : QWidget(parent) {
    const double zf = z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(20 * zf));
    auto* themes = new ThemePicker;
    GuidedTour::shared().setAnchor(TourTarget::appearance, themes->switchRow());
    column->addWidget(themes);
    column->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, this));
    const auto& icons = AppIconManager::all();
    column->addWidget(new TSettingsRow(
        QStringLiteral("App icon"),
        {.info = QStringLiteral("Window and task switcher icon while Tolvane runs. The desktop's launcher keeps the "
                                "default: the installed app is never modified."),
         .stacked = true},
        new AppIconPicker(std::vector<AppIcon>(icons.begin(), icons.end()), 48, defaults), this));
    // The range -2 to 4 matches the clamp in zoomText(); widening one without the other would show
    // the same percentage for different levels.
    zoom_ = new TStepper(std::nullopt, ZoomState::shared().level(), -2, 4, 1, &AppearanceSettings::zoomText);
    connect(zoom_, &TStepper::valueChanged, this, [](double v) { ZoomState::shared().set(int(v)); });
    // zoom_ is the context object, so the connection ends with the stepper and a later change of
    // the shared state can't reach a deleted widget.
    connect(&ZoomState::shared(), &ZoomState::levelChanged, zoom_, [this](int level) { zoom_->setValue(level); });
    // The four labels go into one arg() call, so a percent sign inside a label isn't taken for a
    // marker. The "100%" in the text stays as it is because no digit follows its sign.
    column->addWidget(new TSettingsRow(
        QStringLiteral("App zoom"),
        {.info = QStringLiteral("Scales text, controls, spacing and the terminal together. %1 or %2 zooms in, %3 zooms "
                                "out; %4 restores 100%.")
                     .arg(chordLabel(QStringLiteral("⌘+")), chordLabel(QStringLiteral("⌘=")),
                          chordLabel(QStringLiteral("⌘-")), chordLabel(QStringLiteral("⌘0"))),
         .stacked = true},
        zoom_, this));
    column->addWidget(new TSettingsRow(
        QStringLiteral("Reduce Motion"),
        {.info = QStringLiteral("Follows the desktop's reduced-animation setting. Tolvane halves its animations and "
                                "swaps the working arc for a pulse."),
         .stacked = true},
        new TText(reduceMotionText(Motion::reduceMotion()), TType::small, P::TokenName::text2), this));
}

}  // namespace tolvane

#include "moc_AppearanceSettings.cpp"
