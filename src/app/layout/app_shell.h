#pragma once

#include "core/app_page.h"
#include "core/shell_layout.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class QScrollArea;
class QTimer;
class QToolButton;
#include "layout/side_nav.h"

/// The main frame: the side navigation and one page beside it, or one whole-window page
/// (account status, first-owner user management). There is at most one frame at a time; other
/// code reaches it only through the static operations, which do nothing while none is shown.
class AppShell : public QWidget
{
    Q_OBJECT
public:
    /// context: the services its pages are given; it must outlive the frame.
    explicit AppShell(AppContext& context, QWidget* parent = nullptr);
    ~AppShell() override;

    /// The frame now shown, or null.
    static AppShell* current();

    /// Back to the sales page, leaving any whole-window page.
    static void gotoHome();
    /// User management in first-owner mode over the whole window.
    static void gotoUserManage();
    /// The account-status page over the whole window, with the access check's status word.
    static void gotoAccountStatus(const QString& status);
    /// Whether the account-status page, or the owner assignment opened from it, is on screen.
    static bool accountStatusShown();

    void openHome();
    void openUserManage();
    void openAccountStatus(const QString& status);

    AppPage currentPage() const { return m_current; }
    /// What the user picked in the navigation.
    void selectPage(AppPage page);
    bool navigationShown() const { return m_layout.navigationShown(); }
    void setNavigationShown(bool shown);
    QString statusWord() const { return m_status; }
    bool wholeWindowUserManage() const { return m_wholeWindowUserManage; }

    /// The page in the content area, or the whole-window page.
    QWidget* currentPageWidget() const;
    SideNav* sideNav() const { return m_sideNav; }
    QScrollArea* scrollArea() const { return m_scroll; }
    /// The width the page row was last laid out at.
    int rowWidth() const;
    int contentWidth() const;

signals:
    /// Once, after the frame's first frame has been drawn; session supervision starts from here.
    void firstFrameShown(QObject* frame);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool showsWholeWindowPage() const;
    void updateContent();
    QWidget* buildContent();
    QWidget* buildHomeView();
    void releaseFrame();
    void ensureNavigation();
    void layoutRow();
    void updateScrollBarPolicy();

    AppContext& m_context;
    ShellLayout m_layout;
    AppPage m_current = AppPage::home;
    QString m_status;
    bool m_wholeWindowUserManage = false;
    bool m_firstFrameSeen = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QWidget* m_contentArea = nullptr;
    QToolButton* m_showMenuButton = nullptr;
    QTimer* m_scrollBarHideTimer = nullptr;
    QPointer<SideNav> m_sideNav;
    QPointer<QWidget> m_page;
    AppPage m_pageFor = AppPage::home;
    QPointer<QWidget> m_wholePage;
};
