#include "FakeWindowSystem.h"

#include <stdexcept>

namespace ws::fakes {

FakeFormHost& FakeWindowSystem::hostOf(ui::TForm& form) {
  auto& slot = hosts_[&form];
  if (!slot || form.host() != slot.get()) {
    slot = std::make_unique<FakeFormHost>();
    lastParams = {};
    form.createParams(lastParams);
    form.attachHost(slot.get());
    form.createWindowHandle();
  }
  return *slot;
}

void FakeWindowSystem::runModal(ui::TForm& form) {
  hostOf(form);
  if (whileModal) whileModal(form);
  if (form.modalResult() == ui::kModalResultNone) throw std::logic_error("modal form left without a result");
}

}  // namespace ws::fakes
