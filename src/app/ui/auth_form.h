#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QUrl;
class QVBoxLayout;
class QWidget;

/// What the sign-in screen and the sign-up form have alike: their input fields and links, the submit button that
/// gives way to a busy indicator, the privacy row with the help link under it, and the check of the typed values
/// before anything is sent. It builds into the screen's form layout and lives as long as the screen.
class AuthForm : public QObject
{
    Q_OBJECT
public:
    /// Shows a titled message the way the screen shows its messages.
    using Inform = std::function<void(const QString& title, const QString& message)>;
    /// Links that the screen disables (the sign-in screen's reset link while it signs in) are greyed out then.
    enum class DisabledLinks { Plain, Greyed };

    AuthForm(QWidget* screen, QVBoxLayout* form, Inform inform, DisabledLinks disabledLinks = DisabledLinks::Plain);

    /// Every field, drop-down and the submit button of these forms is this tall.
    static constexpr int fieldHeight = 44;
    /// A text for a button, which would read a lone "&" as a shortcut marker and hide it.
    static QString buttonText(const QString& text);

    QLineEdit* addField(const QString& label, const QString& name, bool obscure = false);
    QPushButton* addLink(const QString& text, const QString& name);
    /// `busyName` names the busy indicator that takes the button's place while busy.
    QPushButton* addSubmitButton(const QString& text, const QString& name, const QString& busyName = QString());
    /// The privacy policy box and link, then the help link; answers the box.
    QCheckBox* addPrivacyAndHelp();
    void setBusy(bool busy);
    /// Warns and answers false when a value is empty or the privacy policy is not accepted.
    bool readyToSubmit(std::initializer_list<QString> values, bool privacyAccepted) const;

private:
    QPushButton* link(const QString& text, const QString& name) const;
    void openPage(QUrl (*page)(), const QString& failure) const;

    QVBoxLayout* m_form;
    Inform m_inform;
    DisabledLinks m_disabledLinks;
    QPushButton* m_submit = nullptr;
    QStackedWidget* m_buttonStack = nullptr;
};
