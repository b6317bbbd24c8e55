// The words every message box shows besides its text (its title and its
// buttons' names), put in place in the chosen language.
#pragma once

namespace corvane::lang {

// Gives the process's notifier the box words of the chosen language; called
// once the language is chosen (and again when a test chooses another).
void SetMessageBoxWords();

}  // namespace corvane::lang
