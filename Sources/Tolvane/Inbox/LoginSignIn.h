#pragma once

// The sign-in rows of a login card: the runtime's row when the card knows the runtime, else
// every runtime of the host. Kept across the card's rebuilds, so a pasted return code and the
// status polls survive new frames.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "Tolvane/Hosts/RuntimeSignInView.h"

namespace tolvane {

class TolvaneStore;

class LoginSignIn : public QWidget {
    Q_OBJECT
public:
    explicit LoginSignIn(TolvaneStore& store, QWidget* parent = nullptr);

    // Shows the rows for this host and runtime; a new pair replaces them, the same pair only
    // takes the new options.
    void set(const std::string& host, const std::optional<std::string>& runtime, RuntimeSignInRowOptions options);
    // The runtime's row, when the card knows the runtime.
    RuntimeSignInView* row() const;
    // The host's runtimes, when it does not.
    HostRuntimeSignIns* list() const;

private:
    TolvaneStore& store_;
    std::string key_;
    RuntimeSignInRowOptions options_;
    QPointer<QWidget> rows_;
};

}  // namespace tolvane
