#pragma once

// The command palette on screen: a card over a dimming scrim with the search field, the
// ranked results under their group headers and a footer of key hints. Its state is the
// store's: open, query and selected index. While open it keeps the keyboard; it opens on the
// last query selected, so typing starts a new one.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Actions/PaletteCommand.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class OverlayFocus;
class TolvaneStore;

// One entry: its mark, title, subtitle (unless compact) and key cap; a click runs it.
class PaletteRow : public QWidget {
    Q_OBJECT
public:
    PaletteRow(PaletteCommand cmd, bool selected, bool compact, std::function<void()> run, QWidget* parent = nullptr);
    const PaletteCommand& command() const { return cmd_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);
    bool compact() const { return compact_; }
    void setCompact(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PaletteCommand cmd_;
    bool selected_;
    bool compact_;
    bool hover_ = false;
    std::function<void()> run_;
};

class CommandPaletteView : public QWidget {
    Q_OBJECT
public:
    CommandPaletteView(TolvaneStore& store, QWidget* parent);

    // The card's width in a space `width` wide: min(max(width - 32, 240), 560).
    static int cardWidth(int width);
    // The result list's height for the counts, the space's height and the zoom.
    static double listHeight(int rows, int headers, double availableHeight, double z, bool tourAtPalette);

    QWidget* card() const { return card_; }
    QLineEdit* field() const { return field_; }
    QList<PaletteRow*> rows() const;
    QScrollArea* list() const { return scroll_; }
    // At the guided tour's palette stop the list holds one header and two rows.
    void setTourAtPalette(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Follows the store: rows are rebuilt only when the results differ from those shown; a
    // new highlight is repainted in place and scrolled into view.
    void refresh();
    void rebuildRows(const std::vector<PaletteCommand>& results);
    void select(int index, bool scroll);
    void layoutCard();

    TolvaneStore& store_;
    OverlayFocus* focus_;
    QWidget* card_;
    QLineEdit* field_;
    QScrollArea* scroll_;
    QWidget* list_;
    QWidget* empty_;
    QWidget* footerKeep_;
    bool pending_ = false;
    bool tourAtPalette_ = false;
    bool compact_ = false;
    std::optional<std::vector<PaletteCommand>> shown_;  // the results the rows show
    std::string shownQuery_;
    int shownIndex_ = 0;
    int headers_ = 0;
    QList<PaletteRow*> rows_;
};

}  // namespace tolvane
