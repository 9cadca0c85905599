#pragma once
// One contract for every transport adapter, run against the reference vendor
// server: natively over sockets, under Wine over WinHTTP. Each test program
// supplies the hooks below.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "webapi/HttpDownload.h"
#include "webapi/HttpTransport.h"

namespace ws::testing {

struct TContractPlatform {
  std::shared_ptr<IHttpTransport> transport;
  std::unique_ptr<IFileStore> files;
  std::wstring base;        // "http://127.0.0.1:<port>" of a running reference server
  int closedPort = 0;       // a port nobody listens on
  std::wstring tempFolder;  // with a trailing separator
  // Size of a file, -1 when it does not exist.
  std::int64_t (*fileSize)(const std::wstring& path) = nullptr;
  // Its content, handed over block by block; false when it cannot be read.
  bool (*readFile)(const std::wstring& path, const std::function<void(const std::string& block)>& take) = nullptr;
  // Whether a chunked body that breaks off before its last chunk is an error.
  bool detectsCutChunkedBody = true;
};

// Set up by the test program for each test; torn down after it.
TContractPlatform& contractPlatform();
void releaseContractPlatform();

class HttpContract : public ::testing::Test {
protected:
  void TearDown() override { releaseContractPlatform(); }
  TContractPlatform& platform() { return contractPlatform(); }
};

}  // namespace ws::testing
