/*
 * A modal dialog edits one block of text and passes it to a caller-supplied asynchronous store
 * operation when Save is clicked. The constructor builds the heading, an input sized to the
 * requested line count, a hidden error strip and the buttons. save() disables Save while the store
 * runs, then either accepts the dialog or shows the error and leaves it open for another try.
 */
#include "views/widgets/shop_text_dialog.h"
#include "ui/app_theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ShopTextDialog::ShopTextDialog(const QString& title, const QString& text, const QString& hint, int lines, Store store,
                               QWidget* parent)
    : QDialog(parent)
    , m_store(std::move(store))
{
    setObjectName(QStringLiteral("shopTextDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title);
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    layout->addWidget(heading);
    m_input = new QPlainTextEdit(text);
    m_input->setObjectName(QStringLiteral("shopTextInput"));
    m_input->setPlaceholderText(hint);
    // The input is exactly `lines` text lines tall plus 16 pixels for frame and margins: with a
    // 17-pixel line spacing and lines = 4 that is 84 pixels.
    m_input->setFixedHeight(m_input->fontMetrics().lineSpacing() * lines + 16);
    layout->addWidget(m_input);
    m_snack = new QLabel;
    m_snack->setObjectName(QStringLiteral("shopTextError"));
    m_snack->setWordWrap(true);
    m_snack->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 6px; border-radius: 4px;"));
    m_snack->hide();
    layout->addWidget(m_snack);
    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("shopTextCancel"));
    // ActionRole rather than AcceptRole, so the button box never accepts the dialog by itself;
    // only save() closes it, after the store has succeeded.
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("shopTextSave"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(buttons);
}

QString ShopTextDialog::text() const
{
    return m_input->toPlainText();
}

QCoro::Task<> ShopTextDialog::save()
{
    QPointer<ShopTextDialog> self(this);
    m_save->setEnabled(false);
    QString error;
    try {
        co_await m_store(m_input->toPlainText());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The dialog may have been destroyed while the store was awaited; then no member is touched.
    if (!self)
        co_return;
    m_save->setEnabled(true);
    if (!error.isEmpty()) {
        m_snack->setText(QStringLiteral("Save failed: ") + error);
        m_snack->show();
        co_return;
    }
    accept();
}
