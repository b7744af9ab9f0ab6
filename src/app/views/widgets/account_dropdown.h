#pragma once

#include <QComboBox>

/// The account drop-down of user management: one entry per account of the group, the signed-in one marked with a
/// green check sign, its name in bold green and the badge "Currently Logged in"; the others with a shop sign. The
/// closed drop-down shows the chosen entry the same way. A name too long for the width ends in an ellipsis before
/// the badge, which always shows whole; the whole name is the entry's tooltip.
class AccountDropdown : public QComboBox
{
    Q_OBJECT
public:
    static const QString kBadge;
    /// Item data: true on the signed-in account's entry.
    static constexpr int SignedInRole = Qt::UserRole + 1;

    explicit AccountDropdown(QWidget* parent = nullptr);

    /// Appends an account: its trimmed name, its id as the entry's data, and whether it is the signed-in one.
    void addAccount(const QString& name, const QString& accountId, bool signedIn);
    /// Whether the entry at `index` is the signed-in account.
    bool isSignedIn(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
