// Pictures kept only to repaint quickly (shadows, blurs): once the window
// rests, what they hold goes, so the screens of the day do not each leave
// theirs behind; a screen still shown draws its own again at its next paint.
// The shell runs the releases before it hands the freed heap back.
#pragma once

#include <functional>

namespace qv::ui {

// Registers a cache's release for the run (call once per cache).
void addRestRelease(std::function<void()> release);
// Runs every registered release (the window rests; tests).
void releaseCachesAtRest();

}  // namespace qv::ui
