#include "ui/sign_up_ui.h"

#include "core/route_navigator.h"
#include "core/site_links.h"
#include "ui/busy_indicator.h"
#include "ui/drawables/app_shapes.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QPushButton* link(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-decoration: underline; color: #08AFA0; border: none; "
                                         "background: transparent; }"));
    return button;
}

const QString kOther = QStringLiteral("Other");

} // namespace

const QStringList& SignUpUI::businessCategories()
{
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
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#signUpUI { background: #DFF5EF; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QFrame(this);
    column->setObjectName(QStringLiteral("signUpColumn"));
    column->setStyleSheet(QStringLiteral("#signUpColumn { background: white; }"));
    column->setFixedWidth(420);
    outer->addWidget(column, 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppShapes(AppShapes::Band::Top,
                                    QStringLiteral("Welcome to Corvanta Tavo\n\nCorvanta Quendra is now Corvanta Tavo"),
                                    column));

    auto* card = new QFrame(column);
    auto* form = new QVBoxLayout(card);
    auto* title = new QLabel(QStringLiteral("Please fill up all to Sign up"), card);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #172a33;"));
    form->addWidget(title);

    m_category = new QComboBox(card);
    m_category->setObjectName(QStringLiteral("categoryCombo"));
    m_category->setPlaceholderText(QStringLiteral("Business Category"));
    m_category->addItems(businessCategories());
    m_category->setCurrentIndex(-1);
    form->addWidget(m_category);
    m_otherCategory = inputField(QStringLiteral("Enter Business Category"), QStringLiteral("otherCategoryField"));
    m_otherCategory->setVisible(false);
    form->addWidget(m_otherCategory);
    m_businessName = inputField(QStringLiteral("Business Name"), QStringLiteral("businessNameField"));
    m_email = inputField(QStringLiteral("Gmail"), QStringLiteral("emailField"));
    m_password = inputField(QStringLiteral("Password"), QStringLiteral("passwordField"), true);
    for (QLineEdit* field : { m_businessName, m_email, m_password })
        form->addWidget(field);

    m_buttonStack = new QStackedWidget(card);
    m_signUpButton = new QPushButton(QStringLiteral("Sign Up"), m_buttonStack);
    m_signUpButton->setObjectName(QStringLiteral("signUpButton"));
    m_signUpButton->setStyleSheet(QStringLiteral("background: #08AFA0; color: white; font-weight: bold; padding: 10px; "
                                                 "border-radius: 8px;"));
    m_buttonStack->addWidget(m_signUpButton);
    m_buttonStack->addWidget(new BusyIndicator(m_buttonStack));
    m_buttonStack->setFixedHeight(44);
    form->addWidget(m_buttonStack);

    auto* loginLink = link(QStringLiteral("Already have an account? Login"), QStringLiteral("gotoLoginButton"), card);
    form->addWidget(loginLink, 0, Qt::AlignLeft);
    auto* privacyRow = new QHBoxLayout;
    m_privacy = new QCheckBox(card);
    m_privacy->setObjectName(QStringLiteral("privacyCheckBox"));
    privacyRow->addWidget(m_privacy);
    auto* privacyLink = link(QStringLiteral("Privacy Policy"), QStringLiteral("privacyLink"), card);
    privacyRow->addWidget(privacyLink);
    privacyRow->addStretch();
    form->addLayout(privacyRow);
    auto* helpLink = link(QStringLiteral("Help & Support"), QStringLiteral("helpLink"), card);
    form->addWidget(helpLink, 0, Qt::AlignLeft);
    layout->addWidget(card);
    layout->addStretch();
    layout->addWidget(new AppShapes(AppShapes::Band::Bottom, QString(), column));

    connect(m_category, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_otherCategory->setVisible(text == kOther); });
    connect(m_signUpButton, &QPushButton::clicked, this, [this] { submitSignUp(); });
    connect(loginLink, &QPushButton::clicked, this, [] {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->replaceTopWith(QStringLiteral("/login"));
    });
    connect(privacyLink, &QPushButton::clicked, this, [this] { openPrivacy(); });
    connect(helpLink, &QPushButton::clicked, this, [this] { openHelpSupport(); });
}

QLineEdit* SignUpUI::inputField(const QString& label, const QString& name, bool obscure)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(label);
    field->setStyleSheet(AppShapes::editTextBgDecoration());
    if (obscure)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

void SignUpUI::setBusy(bool busy)
{
    m_signUpButton->setEnabled(!busy);
    m_buttonStack->setCurrentIndex(busy ? 1 : 0);
}

bool SignUpUI::privacyTicked() const
{
    return m_privacy->isChecked();
}

void SignUpUI::submitSignUp()
{
    const QString name = m_businessName->text().trimmed();
    const QString choice = m_category->currentIndex() >= 0 ? m_category->currentText() : QString();
    const QString category = choice == kOther ? m_otherCategory->text().trimmed() : choice;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (name.isEmpty() || category.isEmpty() || email.isEmpty() || password.isEmpty()) {
        warn();
        return;
    }
    // Creating an account needs the same consent as signing in to one.
    if (!m_privacy->isChecked()) {
        dialog(QStringLiteral("Warning"), QStringLiteral("Please accept Privacy policy"));
        return;
    }
    m_onSignUp(name, category, email, password);
}

void SignUpUI::warn()
{
    dialog(QStringLiteral("Warning"), QStringLiteral("Please fill up all fields"));
}

void SignUpUI::dialog(const QString& title, const QString& message)
{
    if (isVisible())
        MessageDialog::inform(this, title, message);
}

void SignUpUI::openHelpSupport()
{
    bool opened = false;
    try {
        opened = SiteLinks::opener()(SiteLinks::helpPage());
    } catch (...) {
    }
    if (!opened)
        dialog(QStringLiteral("Error"), QStringLiteral("Could not open Help & Support page"));
}

void SignUpUI::openPrivacy()
{
    bool opened = false;
    try {
        opened = SiteLinks::opener()(SiteLinks::privacyPage());
    } catch (...) {
    }
    if (!opened)
        dialog(QStringLiteral("Error"), QStringLiteral("Could not open Privacy page"));
}
