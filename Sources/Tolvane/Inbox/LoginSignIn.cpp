/*
 * Holds the sign-in widget of a login card and replaces it only when the host and runtime pair
 * changes. rows_ holds either a RuntimeSignInView or a HostRuntimeSignIns, and row and list tell
 * them apart by cast, giving null for the other kind.
 */
#include "Tolvane/Inbox/LoginSignIn.h"

#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TFocus.h"

namespace tolvane {

LoginSignIn::LoginSignIn(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void LoginSignIn::set(const std::string& host, const std::optional<std::string>& runtime,
                      RuntimeSignInRowOptions options) {
    // The digit keeps a missing runtime apart from an empty one: host "h1" gives "h1|0" without a
    // runtime and "h1|1" with an empty one.
    const std::string key = host + "|" + (runtime ? "1" + *runtime : "0");
    if (key == key_ && rows_) {
        if (options == options_) return;
        options_ = options;
        if (RuntimeSignInView* view = row()) view->setOptions(std::move(options));
        return;
    }
    key_ = key;
    options_ = options;
    if (rows_) {
        // Focus is released before hiding, since Qt would otherwise pass it on to another widget.
        releaseFocusWithin(rows_);
        rows_->hide();
        rows_->deleteLater();
    }
    if (runtime) rows_ = new RuntimeSignInView(store_, host, *runtime, std::move(options), this);
    else rows_ = new HostRuntimeSignIns(store_, host, true, this);
    layout()->addWidget(rows_);
}

RuntimeSignInView* LoginSignIn::row() const { return qobject_cast<RuntimeSignInView*>(rows_.data()); }
HostRuntimeSignIns* LoginSignIn::list() const { return qobject_cast<HostRuntimeSignIns*>(rows_.data()); }

}  // namespace tolvane

#include "moc_LoginSignIn.cpp"
