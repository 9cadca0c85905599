#include "ui/EmbeddedPictures.h"

#include "common/AppError.h"

namespace ws::ui {
namespace {

// The picture of the resource, with its double-size picture "<name>@2x" when
// the program carries one of exactly twice the size. That one is a
// refinement: a broken or ill-sized one is passed over.
TPicture decodeWithDoubleSize(IResources& res, const std::wstring& name, const std::wstring& typeName) {
  TPicture picture = TPicture::decodePng(loadResourceData(res, name, typeName));
  const std::wstring doubleName = name + kDoubleSizeSuffix;
  if (!resourceExists(res, doubleName, typeName)) return picture;
  try {
    TPicture big = TPicture::decodePng(loadResourceData(res, doubleName, typeName));
    if (big.width() == 2 * picture.width() && big.height() == 2 * picture.height())
      picture.setDoubleSize(std::move(big));
  } catch (const EAppError&) {
  }
  return picture;
}

}  // namespace

void loadResourceImage(IResources& res, TImage& image, const std::wstring& name, const std::wstring& typeName) {
  image.setPicture(decodeWithDoubleSize(res, name, typeName));
}

void loadResourcePicture(IResources& res, TPicture& picture, const std::wstring& name, const std::wstring& typeName) {
  picture.assign(decodeWithDoubleSize(res, name, typeName));
}

}  // namespace ws::ui
