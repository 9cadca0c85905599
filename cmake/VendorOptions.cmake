# What a vendor sets to build the setup program for one product. The defaults
# build the sample product kept in resources/.
set(VENDOR_CONFIG_JSON   ${PROJECT_SOURCE_DIR}/resources/config.json CACHE FILEPATH "Product configuration (flat JSON object)")
set(VENDOR_SKIN_DIR      ${PROJECT_SOURCE_DIR}/resources/skin CACHE PATH "Folder of the skin pictures (PNG)")
set(VENDOR_ZIP_PACKAGE   "" CACHE FILEPATH "Optional product package embedded as ZIPFILE")
set(VENDOR_API_BASE      "http://api.velmora-soft.example" CACHE STRING "Base address of the vendor API server")
set(VENDOR_REDIRECT_BASE "http://r.velmora-soft.example" CACHE STRING "Base address of the vendor redirect server")

# Build data kept in the program only in enciphered form.
set(VENDOR_AUTO_INSTALL_TOKEN "vlm-autoinst-7f3a" CACHE STRING "First argument that starts the installation by itself")
set(VENDOR_DISPLAY_NAME_ID1   "velmora_win"  CACHE STRING "Product that takes its display name from the file name (keyword 1)")
set(VENDOR_DISPLAY_NAME_ID2   "velmora_pro"  CACHE STRING "Product that takes its display name from the file name (keyword 2)")
set(VENDOR_DISPLAY_NAME_ID3   "velmora_lite" CACHE STRING "Product that takes its display name from the file name (keyword 2)")
set(VENDOR_DISPLAY_NAME_KEY1  "vlm"  CACHE STRING "Display-name keyword 1")
set(VENDOR_DISPLAY_NAME_KEY2  "vlmp" CACHE STRING "Display-name keyword 2")
set(VENDOR_ASSOC_PRODUCT_ID   "velmora_pdf" CACHE STRING "Product whose association program is started after installation")
set(VENDOR_ASSOC_FILE_NAME    "assoc.exe"   CACHE STRING "File name of that association program")

if(VENDOR_AUTO_INSTALL_TOKEN STREQUAL "")
  message(FATAL_ERROR "VENDOR_AUTO_INSTALL_TOKEN must not be empty: an empty token would match every start without arguments")
endif()
