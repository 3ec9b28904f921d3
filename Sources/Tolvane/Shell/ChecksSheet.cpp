/*
 * Condenses a list of checks into one line, writes it out as plain text, and shows it in a sheet
 * with copy and close controls. The summary and the report both classify a check through kind(),
 * so the two agree on what it is. The sheet keeps its own copy of the checks, from which the
 * report is made at the moment of copying.
 */
#include "Tolvane/Shell/ChecksSheet.h"

#include <QHBoxLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace ChecksSummary {

std::string kind(const Check& check) {
    if (check.level) return *check.level;
    if (check.status) return *check.status;
    return "info";
}

namespace {
// Lower case makes the counting below indifferent to how the backend spells a kind.
QString lower(const Check& c) { return QString::fromStdString(kind(c)).toLower(); }
}  // namespace

// Checks of kind fail, warn, wait and info give "1 failed · 2 warnings": wait counts as a warning,
// and a kind not named here counts as neither. An empty list gives "All 0 checks passed".
QString summary(const std::vector<Check>& checks) {
    int failed = 0, warnings = 0;
    for (const Check& c : checks) {
        const QString k = lower(c);
        if (k == QLatin1String("fail")) ++failed;
        else if (k == QLatin1String("warn") || k == QLatin1String("wait")) ++warnings;
    }
    if (failed > 0 || warnings > 0) {
        QStringList parts;
        if (failed > 0) parts << QString::number(failed) + QStringLiteral(" failed");
        if (warnings > 0)
            parts << QString::number(warnings) +
                         (warnings == 1 ? QStringLiteral(" warning") : QStringLiteral(" warnings"));
        return parts.join(QStringLiteral(" · "));
    }
    return QStringLiteral("All ") + QString::number(checks.size()) +
           (checks.size() == 1 ? QStringLiteral(" check") : QStringLiteral(" checks")) + QStringLiteral(" passed");
}

// A check with level warn, title Disk, no detail and remedy Free space becomes "WARN  Disk  Free
// space".
QString report(const std::vector<Check>& checks) {
    QStringList lines;
    for (const Check& c : checks) {
        QStringList items;
        items << QString::fromStdString(kind(c)).toUpper();
        // The first of title, message and id that is set.
        const auto headline = c.title ? c.title : c.message ? c.message : c.id;
        for (const auto& item : {headline, c.detail, c.remedy}) {
            if (item && !item->empty()) items << QString::fromStdString(*item);
        }
        // A level or status that is set but empty would otherwise leave the line starting with the
        // separator.
        items.removeAll(QString());
        lines << items.join(QStringLiteral("  "));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ChecksSummary

namespace {

// Runs while the sheet's base class is still being built, so the sheet pointer is only stored in
// the callbacks here and not used until one of them fires.
QWidget* footer(const ChecksSheet* sheet, TolvaneStore& store) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    const auto key = Shortcuts::keyText(ShortcutID::sheetCopyReport);
    auto* copy = new TButton(
        QStringLiteral("Copy report"),
        TButton::Options{.kind = TButtonKind::quiet, .key = key, .help = QStringLiteral("Copy every check as text")},
        [sheet] { sheet->copyReport(); }, row);
    auto* done = new TButton(
        QStringLiteral("Done"), TButton::Options{.kind = TButtonKind::primary, .key = QString(QChar(0x238B))},
        [&store] { store.setSheet(std::nullopt); }, row);
    copy->setObjectName(QStringLiteral("copyReport"));
    done->setObjectName(QStringLiteral("done"));
    box->addWidget(copy);
    box->addStretch(1);
    box->addWidget(done);
    // The chord is claimed only when the shortcut has a key, and it does the same as a click on
    // the button.
    if (key) ChordDispatcher::shared().claim(copy, *key, ChordPriority::sheet, [sheet] { sheet->copyReport(); });
    return row;
}

}  // namespace

// The base class is initialised before checks_, so the summary and the list read the checks before
// they are moved away.
ChecksSheet::ChecksSheet(std::vector<Check> checks, TolvaneStore& store, QWidget* parent)
    : TSheet(QStringLiteral("Doctor"),
             TSheetOptions{.subtitle = ChecksSummary::summary(checks),
                           .onCancel = [&store] { store.setSheet(std::nullopt); }},
             new CheckList(checks), footer(this, store), parent),
      checks_(std::move(checks)) {
    // The footer was created inside the base initialiser, so its buttons are fetched afterwards by
    // the object names footer() gave them; the names must match.
    copy_ = findChild<TButton*>(QStringLiteral("copyReport"));
    done_ = findChild<TButton*>(QStringLiteral("done"));
}

void ChecksSheet::copyReport() const { copyPlainText(ChecksSummary::report(checks_)); }

}  // namespace tolvane

#include "moc_ChecksSheet.cpp"
