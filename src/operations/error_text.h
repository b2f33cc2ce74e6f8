#pragma once
// The text of an error for the user, as the operations put it after their failure's prefix
// ("Failed to import data: ...").

#include <QString>
#include <exception>

namespace ops {

// Said for an error that carries no text of its own.
QString unknownErrorText();

// The error's own text (the store's message, the file system's), or unknownErrorText()
// when it has none.
QString errorText(const std::exception& e);

}  // namespace ops
