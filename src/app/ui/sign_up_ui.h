#pragma once

#include <QWidget>

#include <functional>

class AuthForm;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// The sign-up form: business category (with "Other" typed in), business name, e-mail and
/// password. It checks the inputs and hands them to the page's sign-up operation.
class SignUpUI : public QWidget
{
    Q_OBJECT
public:
    /// business name, category, e-mail, password
    using SignUp = std::function<void(const QString&, const QString&, const QString&, const QString&)>;

    SignUpUI(SignUp onSignUp, QWidget* parent = nullptr);

    static const QStringList& businessCategories();
    void setBusy(bool busy);
    bool privacyTicked() const;

private:
    void submitSignUp();
    void dialog(const QString& title, const QString& message);

    SignUp m_onSignUp;
    AuthForm* m_form;
    QComboBox* m_category;
    QLineEdit* m_otherCategory;
    QLineEdit* m_businessName;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QCheckBox* m_privacy;
    QPushButton* m_signUpButton;
};
