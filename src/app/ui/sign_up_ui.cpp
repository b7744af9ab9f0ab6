/*
 * Builds the sign-up screen: a fixed-width column between two bands, with a raised card holding a
 * category combo, a typed-category field shown only for "Other", business name, e-mail and
 * password fields, a submit button, a login link and the privacy box. AuthForm creates most fields
 * and checks them before submission. submitSignUp reads and trims the inputs and resolves "Other"
 * to the typed text. It then hands the four values to the callback given at construction. The
 * login link replaces the top route with "/login".
 */
#include "ui/sign_up_ui.h"

#include "core/route_navigator.h"
#include "ui/app_theme.h"
#include "ui/auth_form.h"
#include "ui/common/message_dialog.h"
#include "ui/drawables/app_shapes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Used by the category list and by both checks that compare against "Other", so all of them must
// match this text exactly.
const QString kOther = QStringLiteral("Other");

} // namespace

const QStringList& SignUpUI::businessCategories()
{
    // Built once on first call and reused; this order is the combo's order, with "Other" last.
    static const QStringList categories { QStringLiteral("Pharmacy"),
                                          QStringLiteral("Medical Store"),
                                          QStringLiteral("Mobile Shop"),
                                          QStringLiteral("Electronics Store"),
                                          QStringLiteral("Computer Store"),
                                          QStringLiteral("Grocery Store"),
                                          QStringLiteral("Super Shop"),
                                          QStringLiteral("Departmental Store"),
                                          QStringLiteral("Stationery Store"),
                                          QStringLiteral("Book Store"),
                                          QStringLiteral("Cosmetics Store"),
                                          QStringLiteral("Fashion Store"),
                                          QStringLiteral("Shoe Store"),
                                          QStringLiteral("Hardware Store"),
                                          QStringLiteral("Paint Store"),
                                          QStringLiteral("Gift Shop"),
                                          QStringLiteral("Restaurant"),
                                          QStringLiteral("Bakery"),
                                          QStringLiteral("Tea & Coffee Shop"),
                                          QStringLiteral("Agricultural Store"),
                                          QStringLiteral("Veterinary Store"),
                                          QStringLiteral("Wholesale Business"),
                                          QStringLiteral("Distributor"),
                                          QStringLiteral("Manufacturer"),
                                          QStringLiteral("General Retail Shop"),
                                          kOther };
    return categories;
}

SignUpUI::SignUpUI(SignUp onSignUp, QWidget* parent)
    : QWidget(parent)
    , m_onSignUp(std::move(onSignUp))
{
    setObjectName(QStringLiteral("signUpUI"));
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, AppTheme::Role::tintGround);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QFrame(this);
    column->setObjectName(QStringLiteral("signUpColumn"));
    AppTheme::setRole(column, AppTheme::Role::surface);
    // Fixed width, centred with stretch 1, so the form keeps the same width however wide the
    // window is.
    column->setFixedWidth(420);
    outer->addWidget(column, 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppShapes(AppShapes::Band::Top, QStringLiteral("Welcome to Corvanta Tavo"),
                                    QStringLiteral("Corvanta Quendra is now Corvanta Tavo"), column));

    // A raised white card on a pale teal panel, as on the sign-in screen.
    auto* panel = new QFrame(column);
    panel->setObjectName(QStringLiteral("signUpPanel"));
    AppTheme::setRole(panel, AppTheme::Role::tintPanel);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("signUpCard"));
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    panelLayout->addWidget(card);
    auto* form = new QVBoxLayout(card);
    form->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Please fill up all to Sign up"), card);
    title->setObjectName(QStringLiteral("signUpTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    form->addWidget(title);

    // AuthForm adds its fields to this card layout; its messages go through dialog, which drops
    // them while this screen is hidden.
    m_form = new AuthForm(this, form,
                          [this](const QString& caption, const QString& message) { dialog(caption, message); });
    m_category = new QComboBox(card);
    m_category->setObjectName(QStringLiteral("categoryCombo"));
    m_category->setPlaceholderText(QStringLiteral("Business Category"));
    m_category->addItems(businessCategories());
    // addItems on an empty combo selects the first item, so the index is reset to -1 to leave
    // nothing chosen and show the placeholder.
    m_category->setCurrentIndex(-1);
    AppTheme::setRole(m_category, AppTheme::Role::authInput);
    m_category->setFixedHeight(AuthForm::fieldHeight);
    form->addWidget(m_category);
    m_otherCategory = m_form->addField(QStringLiteral("Enter Business Category"), QStringLiteral("otherCategoryField"));
    // Hidden until "Other" is picked in the combo.
    m_otherCategory->setVisible(false);
    m_businessName = m_form->addField(QStringLiteral("Business Name"), QStringLiteral("businessNameField"));
    m_email = m_form->addField(QStringLiteral("Gmail"), QStringLiteral("emailField"));
    m_password = m_form->addField(QStringLiteral("Password"), QStringLiteral("passwordField"), true);
    m_signUpButton = m_form->addSubmitButton(QStringLiteral("Sign Up"), QStringLiteral("signUpButton"));
    auto* loginLink
        = m_form->addLink(QStringLiteral("Already have an account? Login"), QStringLiteral("gotoLoginButton"));
    m_privacy = m_form->addPrivacyAndHelp();
    layout->addWidget(panel);
    layout->addStretch();
    layout->addWidget(new AppShapes(AppShapes::Band::Bottom, QString(), column));

    // Until a category is chosen, the hint reads grey like the other fields' hints.
    const auto markEmpty = [this] {
        // The dynamic "empty" property lets a style rule grey the placeholder; unpolish then
        // polish makes the style re-read it, since a property change alone does not restyle the
        // widget.
        m_category->setProperty("empty", m_category->currentIndex() < 0);
        m_category->style()->unpolish(m_category);
        m_category->style()->polish(m_category);
    };
    // Run once now so the starting state, with no category chosen, is styled before any change
    // signal arrives.
    markEmpty();
    connect(m_category, &QComboBox::currentIndexChanged, this, markEmpty);
    connect(m_category, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_otherCategory->setVisible(text == kOther); });
    connect(m_signUpButton, &QPushButton::clicked, this, [this] { submitSignUp(); });
    connect(loginLink, &QPushButton::clicked, this, [] {
        // Without a navigator instance the link does nothing.
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->replaceTopWith(QStringLiteral("/login"));
    });
}

void SignUpUI::setBusy(bool busy)
{
    m_form->setBusy(busy);
}

bool SignUpUI::privacyTicked() const
{
    return m_privacy->isChecked();
}

void SignUpUI::submitSignUp()
{
    const QString name = m_businessName->text().trimmed();
    // currentText is not used while the index is -1, so no choice gives an empty category for
    // readyToSubmit to judge.
    const QString choice = m_category->currentIndex() >= 0 ? m_category->currentText() : QString();
    // "Other" takes the typed text, trimmed: picking Other and typing "  Florist " sends
    // "Florist".
    const QString category = choice == kOther ? m_otherCategory->text().trimmed() : choice;
    const QString email = m_email->text().trimmed();
    // The password is trimmed too, so leading and trailing spaces never reach the callback.
    const QString password = m_password->text().trimmed();
    // Creating an account needs the same consent as signing in to one.
    if (!m_form->readyToSubmit({ name, category, email, password }, m_privacy->isChecked()))
        return;
    // Reached only after readyToSubmit accepts the values and the privacy tick; the order is name,
    // category, e-mail, password.
    m_onSignUp(name, category, email, password);
}

void SignUpUI::dialog(const QString& title, const QString& message)
{
    // A message for a hidden screen is dropped, not queued.
    if (isVisible())
        MessageDialog::inform(this, title, message);
}
