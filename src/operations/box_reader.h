#pragma once
// How a screen loads its data: from the committed snapshot of a box, with the work on the
// thread pool and only the result applied on the UI thread.

#include <functional>
#include <vector>

#include "operations/operation_runner.h"
#include "ui/page.h"

// Shows the page's loading indicator, runs `work` on the snapshot of `box` off the UI
// thread, and hands its result to `apply` while the page exists. An error (a box that
// cannot be opened, `work` throwing) becomes the page's error text.
template <class Result>
void loadFromBox(ui::Page* page, const char* box, store::BoxType type,
                 std::function<Result(const std::vector<store::Value>&)> work,
                 std::function<void(Result)> apply) {
    page->setLoading(true);
    ops::runner().read<Result>(page, box, type, std::move(work), std::move(apply),
                               [page](const QString& error) {
                                   page->setError(error);
                                   page->setLoading(false);
                               });
}
