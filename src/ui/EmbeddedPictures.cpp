#include "ui/EmbeddedPictures.h"

namespace ws::ui {

void loadResourceImage(IResources& res, TImage& image, const std::wstring& name, const std::wstring& typeName) {
  const TPicture decoded = TPicture::decodePng(loadResourceData(res, name, typeName));
  image.setPicture(decoded);
}

void loadResourcePicture(IResources& res, TPicture& picture, const std::wstring& name, const std::wstring& typeName) {
  picture.assign(TPicture::decodePng(loadResourceData(res, name, typeName)));
}

}  // namespace ws::ui
