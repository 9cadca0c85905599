#include "fakes/FakeFileStore.h"

namespace ws::fakes {
namespace {

class TMemoryFile final : public IOutputFile {
public:
  explicit TMemoryFile(std::string& content) : content_(content) {}
  bool write(const std::uint8_t* data, std::size_t size) override {
    content_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool close() override { return true; }

private:
  std::string& content_;
};

}  // namespace

std::unique_ptr<IOutputFile> FakeFileStore::createForWrite(const std::wstring& path, long* error) {
  const auto refusal = refused.find(path);
  const long code = refusal != refused.end() ? refusal->second : unwritable.count(path) ? 5 : 0;
  if (error) *error = code;
  if (code) return nullptr;
  std::string& content = files[path];
  content.clear();
  return std::make_unique<TMemoryFile>(content);
}

}  // namespace ws::fakes
