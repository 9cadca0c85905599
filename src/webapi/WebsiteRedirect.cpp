/*
 * Opens the customer-service install-error page for this product's SoftId in the browser.
 */
#include "webapi/WebsiteRedirect.h"

#include "common/TextHelpers.h"

namespace ws {

void TWebsiteRedirect::openInstallError_CustomerService() {
  // formatMessage puts the SoftId into the page's "name" parameter. The result is added to the end
  // of redirectBase_.
  opener_.openUrlMaximized(redirectBase_ + formatMessage(kPageInstallErrorCs, FSoftId));
}

}  // namespace ws
