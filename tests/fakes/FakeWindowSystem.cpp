/*
 * Gives a form its recording host the first time it is shown, and runs a modal form by handing it
 * to the test's `whileModal` script.
 */
#include "FakeWindowSystem.h"

#include <stdexcept>

namespace ws::fakes {

// Reuses an existing `FakeFormHost`. Otherwise it resets `lastParams`, lets the form fill it,
// attaches a new host and only then creates the window handle, so the host is in place when the
// handle is created.
FakeFormHost& FakeWindowSystem::hostOf(ui::TForm& form) {
  if (auto* existing = dynamic_cast<FakeFormHost*>(form.host())) return *existing;
  lastParams = {};
  form.createParams(lastParams);
  form.attachHost(std::make_unique<FakeFormHost>());
  form.createWindowHandle();
  return static_cast<FakeFormHost&>(*form.host());
}

void FakeWindowSystem::runModal(ui::TForm& form) {
  hostOf(form);
  if (whileModal) whileModal(form);
  // A script that leaves the form at `kModalResultNone` fails the test with `std::logic_error`
  // instead of returning quietly.
  if (form.modalResult() == ui::kModalResultNone) throw std::logic_error("modal form left without a result");
}

}  // namespace ws::fakes
