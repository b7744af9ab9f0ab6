/*
 * Builds the Item Details editor: a header with a title and a Plain/Table chooser, then a content
 * widget that show() throws away and rebuilds each time it is called. The editor holds no details
 * itself. Every mode pick, keystroke, added row or deleted row leaves only as a signal carrying
 * the text or the row index, and the page shows the result by calling show() again with the
 * changed details. The header and its chooser live for the whole widget; only the content below
 * them is replaced.
 */
#include "views/widgets/item_details_editor.h"

#include "ui/app_theme.h"
#include "ui/nav_icons.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

ItemDetailsEditor::ItemDetailsEditor(QWidget* parent)
    : QWidget(parent)
    , m_body(new QVBoxLayout(this))
    , m_mode(new QComboBox(this))
{
    setObjectName(QStringLiteral("itemDetailsEditor"));
    m_body->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Item Details"), this);
    AppTheme::setRole(title, AppTheme::Role::strong);
    head->addWidget(title);
    head->addStretch();
    m_mode->setObjectName(QStringLiteral("itemDetailsMode"));
    m_mode->addItems({ QStringLiteral("Plain"), QStringLiteral("Table") });
    head->addWidget(m_mode);
    m_body->addLayout(head);
    // activated is emitted only when the user picks an entry, not when show() sets the index, so
    // redrawing never echoes a modeChosen back to the page. Index 0 maps to Plain and any other
    // index to Table.
    connect(m_mode, &QComboBox::activated, this,
            [this](int index) { emit modeChosen(index == 0 ? ItemDetails::Mode::Plain : ItemDetails::Mode::Table); });
}

void ItemDetailsEditor::show(const ItemDetails& details)
{
    m_mode->setCurrentIndex(details.mode == ItemDetails::Mode::Plain ? 0 : 1);
    // The old content is hidden at once but deleted later, because show() may run inside a signal
    // from one of that content's own buttons (a delete row click), and deleting the sender there
    // would pull it away mid-handler.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (details.mode == ItemDetails::Mode::Plain) {
        auto* box = new QPlainTextEdit(m_content);
        box->setObjectName(QStringLiteral("itemDetailsPlain"));
        box->setPlainText(details.plainText);
        // The box is six text lines plus 12 px of frame; with a line spacing of 16 px it is 6 * 16
        // + 12 = 108 px high.
        box->setFixedHeight(box->fontMetrics().lineSpacing() * 6 + 12);
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] { emit plainTextEdited(box->toPlainText()); });
        layout->addWidget(box);
    } else {
        auto* heading = new QWidget(m_content);
        heading->setStyleSheet(QStringLiteral("background: #eceff1;"));
        auto* hl = new QHBoxLayout(heading);
        hl->setContentsMargins(6, 4, 6, 4);
        hl->addWidget(new QLabel(QStringLiteral("Property"), heading), 1);
        hl->addWidget(new QLabel(QStringLiteral("Value"), heading), 1);
        // 32 px of spacing matches the delete button's fixed width, so the Property and Value
        // headings sit over their columns.
        hl->addSpacing(32);
        layout->addWidget(heading);
        for (int i = 0; i < details.rows.size(); ++i) {
            auto* line = new QHBoxLayout;
            auto* property = new QLineEdit(details.rows[i].property, m_content);
            // Each row's widgets are named by row index (itemDetailsProperty0, itemDetailsValue0,
            // itemDetailsDelete0 for the first row), so they can be found by name.
            property->setObjectName(QStringLiteral("itemDetailsProperty%1").arg(i));
            property->setPlaceholderText(QStringLiteral("Color"));
            auto* value = new QLineEdit(details.rows[i].value, m_content);
            value->setObjectName(QStringLiteral("itemDetailsValue%1").arg(i));
            value->setPlaceholderText(QStringLiteral("Red"));
            auto* remove = new QPushButton(m_content);
            remove->setObjectName(QStringLiteral("itemDetailsDelete%1").arg(i));
            remove->setIcon(NavIcons::icon(QStringLiteral("trash"), QColor(0xc6, 0x28, 0x28)));
            remove->setToolTip(QStringLiteral("Delete row"));
            remove->setFixedWidth(32);
            // Editing either field emits the whole pair for row i. The index is fixed when the row
            // is built, so after a delete the indices match again only once show() has rebuilt the
            // rows.
            const auto edited = [this, i, property, value] { emit rowEdited(i, property->text(), value->text()); };
            // textEdited fires only on user typing, not on the initial setText, so building the
            // rows emits nothing.
            connect(property, &QLineEdit::textEdited, this, edited);
            connect(value, &QLineEdit::textEdited, this, edited);
            connect(remove, &QPushButton::clicked, this, [this, i] { emit deleteRowRequested(i); });
            line->addWidget(property, 1);
            line->addWidget(value, 1);
            line->addWidget(remove);
            layout->addLayout(line);
        }
        auto* add = new QPushButton(NavIcons::icon(QStringLiteral("plus"), QColor(0x00, 0x69, 0x5c)),
                                    QStringLiteral("Add Row"), m_content);
        add->setObjectName(QStringLiteral("itemDetailsAddRow"));
        connect(add, &QPushButton::clicked, this, &ItemDetailsEditor::addRowRequested);
        layout->addWidget(add, 0, Qt::AlignLeft);
    }
    m_body->addWidget(m_content);
}
