#pragma once

// Model, effort and context of one selection, and the caption of a model's context window.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Models.h"

namespace tolvane {

class EffortControl;
class ModelPopup;
class TButton;
class TField;
class TText;

// The context window the roster records for a model; for an assumed one, and when `onSet` is
// given, an editor for the real window in tokens.
class WindowCaption : public QWidget {
    Q_OBJECT
public:
    WindowCaption(std::optional<ModelEntry> model, bool onlyAssumed, std::function<void(std::int64_t)> onSet,
                  QWidget* parent = nullptr);
    void setModel(std::optional<ModelEntry> model);
    // The caption line; empty while nothing is shown.
    QString caption() const;
    bool editing() const { return editing_; }
    void setEditing(bool on);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // Hands a whole number on and closes the editor; nothing for other text.
    void commit();
    TButton* setButton() const { return setWindow_; }
    TButton* commitButton() const { return commit_; }

private:
    void rebuild();

    std::optional<ModelEntry> model_;
    bool onlyAssumed_;
    std::function<void(std::int64_t)> onSet_;
    bool editing_ = false;
    QString text_;
    TText* line_ = nullptr;
    TButton* setWindow_ = nullptr;
    TField* field_ = nullptr;
    TButton* commit_ = nullptr;
    QWidget* body_ = nullptr;
};

// The "Model", "Effort" and "Context" controls over one selection. "Keep current" as the
// default label is the variant for a running unit.
class ModelControls : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::vector<ModelEntry> models;
        std::string runtime;
        QString defaultLabel;
        std::optional<QString> defaultDetail;
        // Records a model's real window: model id and tokens.
        std::function<void(const std::string&, std::int64_t)> onSetWindow;
    };
    ModelControls(ModelSelection selection, Options options, QWidget* parent = nullptr);

    const ModelSelection& selection() const { return selection_; }
    // From the owner, without `edited`.
    void setSelection(const ModelSelection& selection);
    void setModels(std::vector<ModelEntry> models);
    // The roster entry of the current model and provider.
    std::optional<ModelEntry> currentEntry() const;

    ModelPopup* modelPopup() const { return popup_; }
    EffortControl* effortControl() const { return effort_; }
    TField* contextField() const { return context_; }
    WindowCaption* windowCaption() const { return caption_; }
    // "Codex compacts on its own" while it shows.
    bool showsCodexNote() const;

Q_SIGNALS:
    void edited();

private:
    void modelEdited();
    void refresh();

    ModelSelection selection_;
    Options options_;
    ModelPopup* popup_;
    EffortControl* effort_;
    TField* context_;
    WindowCaption* caption_;
    TText* note_;
};

}  // namespace tolvane
