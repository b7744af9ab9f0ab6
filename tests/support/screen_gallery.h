#pragma once

#include "demo_shop_session.h"

#include "core/app_page.h"

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

class AppContext;

class Navigator;
class QDialog;
class QStackedWidget;
class QWidget;

/// The first screens a new shop sees, each built in a window of a given size against the in-process local backend
/// with its demo shop, signed in as the owner: the splash one second in, sign-up, sign-in, settings with each of
/// its chips, the about page, the account-inactive page and the first-owner page; and every page of the side
/// navigation in the main frame, once its first loads are done; and the dialogs that take money, each open over
/// its page on the names the shop gave its items, employees and payment methods. The screenshot tool and the
/// layout test share it.
/// Create it after the process's TestEnv.
class ScreenGallery
{
public:
    /// longNames: the demo shop also carries its 300-character names (DemoShopSeeder::seedLongNames).
    explicit ScreenGallery(const QString& folder, bool longNames = false);
    ~ScreenGallery();

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    /// The shots, in order: "splash-1s", "sign-up", "sign-in", "settings-profile", ..., "about", "account-inactive",
    /// "first-owner".
    static QStringList shotNames();
    /// "page-" and the `AppPage` value of each page the side navigation opens: "page-settings", "page-home", ...
    static QStringList pageShotNames();
    /// "dialog-" and the name of each dialog that takes money, open over its page: "dialog-sale" (the counter's
    /// sale panel), "dialog-paymentSplit", "dialog-collection", "dialog-payRecord", "dialog-cashOutIn",
    /// "dialog-addCost", "dialog-damageEntry".
    static QStringList dialogShotNames();
    /// The pages that show what the shop sold, with a sale of its long-named items in sight (longNames only):
    /// "page-sellReturn-long-memo" (Sales Return with the memo open, a Return Qty typed and the refund put on a
    /// long-named method), "page-allSavedMemo-long-memo" (All Saved Memo with the memo's preview open) and
    /// "page-home-paid-long" (the counter with the long-named item on the memo, paid by a long-named method).
    static QStringList soldShotNames();
    /// The window at `size` showing the named screen once it has settled; null for an unknown name.
    QWidget* show(const QString& name, const QSize& size);
    QWidget* window() const;
    /// The dialog open over the window (the topmost when several are), or null.
    QDialog* dialog() const;
    /// The window as the user sees it, with its open dialogs drawn where they stand; a dialog that reaches past
    /// the window widens the picture, so it shows.
    QPixmap picture() const;
    /// The demo shop's backend and its account, for a test that adds rows before it shows a page.
    localbackend::LocalBackend& backend() { return m_shop->backend(); }
    const localbackend::DemoShop& shop() const { return m_shop->shop(); }

private:
    void reset(const QSize& size);
    QWidget* showFrame(const QString& name);
    QWidget* showPage(AppPage page);
    QWidget* showDialog(const QString& name);
    QWidget* showSold(const QString& name);
    /// The id of today's memo that sold both long-named items, empty when there is none.
    QString longNamedMemoId();

    std::unique_ptr<DemoShopSession> m_shop;
    // The root the pages are built from, over the demo shop's client.
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QStackedWidget> m_stack;
    std::unique_ptr<Navigator> m_navigator;
    bool m_longNames = false;
    bool m_ready = false;
    QString m_error;
};
