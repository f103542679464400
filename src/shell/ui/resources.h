#pragma once

namespace kestrani::ui {

// Registers the program's pictures and pages (":/images", ":/pages", ":/icons").
// The widgets live in a static library, whose resources are not registered by
// themselves. Safe to call more than once.
void register_resources();

} // namespace kestrani::ui
