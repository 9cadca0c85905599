#pragma once
// The product's resources put into the stub's list: files of type "FILE",
// the program icon and the version texts. What is put replaces the stub's own.
#include <string>
#include <vector>

#include "setup-pack/Inputs.h"
#include "setup-pack/Resources.h"
#include "setup-pack/SkinPictures.h"

namespace ws::pack {

constexpr wchar_t kFileType[] = L"FILE";
constexpr wchar_t kConfigName[] = L"CONFIGFILE";
constexpr wchar_t kPackageName[] = L"ZIPFILE";
constexpr wchar_t kPackageKeysName[] = L"PACKAGEKEYS";

const TResource* findFileResource(const std::vector<TResource>& resources, const std::wstring& name);
void putFileResource(std::vector<TResource>& resources, const std::wstring& name, TBlob data);
void removeFileResource(std::vector<TResource>& resources, const std::wstring& name);

// Replaces the first icon group (the one Explorer shows) and its pictures.
void putIcon(std::vector<TResource>& resources, const std::vector<TIconImage>& images);

struct TProductTexts {
  std::wstring version;      // "2.0.1.4"
  std::wstring description;  // what the file is: the installer's title
  std::wstring productName;
  std::wstring comments;
};

// Keeps the stub's other version texts (company, copyright) and flags.
void putVersionInfo(std::vector<TResource>& resources, const TProductTexts& texts);

}  // namespace ws::pack
