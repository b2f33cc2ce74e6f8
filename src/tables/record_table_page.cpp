#include "tables/record_table_page.h"

#include <QLabel>

#include "operations/app_store.h"
#include "operations/box_reader.h"

RecordTablePage::RecordTablePage(const QString& title, ui::CardList::Style style, int lineCount,
                                 const QString& emptyText, QWidget* parent)
    : ui::Page(title, parent), m_style(style), m_lineCount(lineCount), m_emptyText(emptyText) {
    setLoading(true);
}

void RecordTablePage::requireMap(const store::Value& value) {
    // Records written in this run and those read back from disk are both maps with text
    // keys; anything else is a damaged box and is reported, not skipped.
    value.asMap();
}

void RecordTablePage::loadRecords(const char* boxName, store::BoxType type, RecordCheck check) {
    m_records.clear();
    m_list = nullptr;
    loadFromBox<std::vector<store::Value>>(
        this, boxName, type,
        [check](const std::vector<store::Value>& records) {
            for (const store::Value& r : records) check(r);
            return records;  // shared records: a vector of pointers
        },
        [this](std::vector<store::Value> records) { showRecords(std::move(records)); });
}

void RecordTablePage::showRecords(std::vector<store::Value> records) {
    orderRecords(records);
    m_records = std::move(records);
    if (m_records.empty() && !m_emptyText.isEmpty()) {
        auto* empty = new QLabel(m_emptyText);
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        setBody(empty, false);
    } else {
        m_list = new ui::CardList(nullptr, m_style);
        m_list->setObjectName(QStringLiteral("RecordList"));
        m_list->setSource(static_cast<int>(m_records.size()), m_lineCount, [this](int row) {
            return card(m_records[static_cast<std::size_t>(row)]);
        });
        setBody(m_list, false);
        listShown(m_list);
    }
    setLoading(false);
}
