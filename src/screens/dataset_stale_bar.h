#pragma once
// The bar a dataset screen shows while its dataset is out of date (DatasetState): what
// happened, and a button that runs the same build as the dataset's Create button (for the
// year-group data, the averaged build first when that is out of date too). When the build
// is done the screen is opened again in its place, so it shows the new data.

#include <QFrame>
#include <functional>

#include "datasets/dataset_state.h"

class QLabel;
class QPushButton;
namespace ui {
class Page;
}

class DatasetStaleBar : public QFrame {
    Q_OBJECT
public:
    // A fresh copy of the screen, to replace it after the rebuild.
    using Reopen = std::function<ui::Page*()>;

    // Adds the bar to `page` (which owns it) under its title bar.
    static DatasetStaleBar* addTo(ui::Page* page, Dataset dataset, Reopen reopen);

    QPushButton* rebuildButton() const { return m_button; }
    QString text() const;

private:
    DatasetStaleBar(ui::Page* page, Dataset dataset, Reopen reopen);
    void refresh();
    void rebuild();
    void rebuildDone(bool ok);

    ui::Page* m_page;
    Dataset m_dataset;
    Reopen m_reopen;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
    bool m_running = false;
    bool m_neverBuilt = false;  // as the bar last said; kept while the build runs
};
