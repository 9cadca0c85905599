#!/usr/bin/env bash
# setup-pack on the built setup program, run under the test session's Wine prefix.
# Usage: setup_pack_test.sh PACK PACK_EXE STUB OTHER_EXE BUILDTOOL WINDRES WORK_DIR
set -u
pack=$1 pack_exe=$2 stub=$3 other_exe=$4 buildtool=$5 windres=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0

check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
lines() { [ "$(wc -l <"$1")" -eq "$2" ]; }
smaller() { [ "$(stat -c %s "$1")" -lt "$(stat -c %s "$2")" ]; }
listing() { "$windres" -J coff -i "$1" -O rc 2>&1; }
# The listing from the manifest's header to the next resource type.
manifest_of() { listing "$1" | awk '/^\/\* Type: 24/ {on=1} on && /^\/\* Type:/ && !/Type: 24/ {on=0} on'; }
no_litter() { [ -z "$(find . -maxdepth 1 -name '.*.tmp')" ]; }
# Runs a stamped program silently against the session's reference server (an
# empty download address ends it at once) and keeps its log in OUT.
start_product() {  # start_product EXE OUT
  rm -f "$WINEPREFIX/drive_c/pack-start.log"
  http_proxy=http://127.0.0.1:${WS_VENDOR_SERVER_PORT:-9} timeout 120 wine "$1" /s 'dir=C:\pack-test' '/log=C:\pack-start.log' >/dev/null 2>&1
  cp "$WINEPREFIX/drive_c/pack-start.log" "$2" 2>/dev/null || : > "$2"
}

# --- a second product: configuration, skin with its own logo, packages, icon
# It starts its main program with the user's rights, so a package without one
# ends the run at once (with the installer's rights it would ask to retry).
sed -e 's/velmora_win/acme_win/g' -e 's/"2.0.1.4"/"3.1.0.7"/' -e 's/"RunAsAdmin": true/"RunAsAdmin": false/' -e 's/"BigTitle": "[^"]*"/"BigTitle": "Acme Viewer"/' \
  -e 's/"Title": "[^"]*"/"Title": "Acme Viewer 安装程序"/' \
  "$root/resources/config.json" > acme.json
cp -r "$root/resources/skin" skin
convert -size 96x96 xc:'#c03020' PNG32:skin/logo.png
head -c 3000000 /dev/urandom > big.bin && zip -q -0 big.zip big.bin
echo "small" > small.txt && zip -q small.zip small.txt
convert -size 32x32 xc:'#2060c0' \( -size 16x16 xc:'#2060c0' \) acme.ico

# --- stamping
"$pack" --stub "$stub" --config acme.json --skin skin --package big.zip --icon acme.ico -o Acme_setup.exe >pack.out 2>pack.err
check "stamping succeeds" [ $? -eq 0 ]
check "the packer names the output and says it is unsigned" contains pack.out "not signed"
listing Acme_setup.exe > acme.rc
check "every resource is in language 2052" [ "$(grep '^LANGUAGE' acme.rc | sort -u)" = "LANGUAGE 4, 2" ]
for name in CONFIGFILE ZIPFILE LOGO BGPIC BTN_EMPTY_DOWN; do
  check "the listing shows $name" contains acme.rc "Name: \"$name\""
done
same_resource() { python3 "$here/resource_bytes.py" "$1" "$2" "$3" > resource.bin && cmp -s resource.bin "$4"; }
check "the configuration is embedded as it is" same_resource Acme_setup.exe FILE CONFIGFILE acme.json
check "the package is embedded as it is" same_resource Acme_setup.exe FILE ZIPFILE big.zip
check "the skin's own logo is embedded" same_resource Acme_setup.exe FILE LOGO skin/logo.png
check "the version texts name the product" contains acme.rc 'VALUE "ProductName", "Acme Viewer"'
check "the version numbers come from the configuration" contains acme.rc "FILEVERSION 3, 1, 0, 7"
check "the icon is embedded" contains acme.rc "Type: group icon"
# The uninstaller it carries: the same program for the same product, without the package.
python3 "$here/resource_bytes.py" Acme_setup.exe FILE UNINSTALLER > unin.exe
check "an uninstaller is embedded" [ -s unin.exe ]
check "  far smaller than the package" [ "$(stat -c %s unin.exe)" -lt $(( $(stat -c %s big.zip) / 2 )) ]
listing unin.exe > unin.rc
check "  without the package" lacks unin.rc 'Name: "ZIPFILE"'
check "  nor an uninstaller of its own" lacks unin.rc 'Name: "UNINSTALLER"'
check "  with the product's configuration" same_resource unin.exe FILE CONFIGFILE acme.json
check "  and its skin" same_resource unin.exe FILE LOGO skin/logo.png
check "  and its version texts" contains unin.rc 'VALUE "ProductName", "Acme Viewer"'
"$pack" --stub "$stub" --config acme.json --skin skin --icon acme.ico -o online.exe >online.out 2>&1
listing online.exe > online.rc
check "without a package no uninstaller is embedded" \
  bash -c "grep -qF 'Name: \"CONFIGFILE\"' online.rc && ! grep -qF 'Name: \"UNINSTALLER\"' online.rc"
manifest_of "$stub" > stub.manifest
manifest_of Acme_setup.exe > acme.manifest
check "the stub's manifest is kept" [ -s stub.manifest ] && cmp -s stub.manifest acme.manifest

start_product Acme_setup.exe start.out
check "the stamped program starts as the new product" contains start.out "product acme_win"

"$pack" --stub "$stub" --config acme.json --skin skin --package big.zip --icon acme.ico -o again.exe >/dev/null 2>&1
check "stamping twice gives the same bytes" cmp -s Acme_setup.exe again.exe
"$pack" --stub Acme_setup.exe --config acme.json --skin skin --package big.zip --icon acme.ico -o restamped.exe >/dev/null 2>&1
check "stamping the output again gives the same bytes" cmp -s Acme_setup.exe restamped.exe
"$pack" --stub "$stub" --config acme.json --skin skin --package small.zip --icon acme.ico -o small.exe >/dev/null 2>&1
check "a smaller package gives a smaller program" smaller small.exe Acme_setup.exe
"$pack" --stub Acme_setup.exe --config acme.json --package small.zip -o shrunk.exe >/dev/null 2>&1
check "re-stamping with a smaller package shrinks the program" smaller shrunk.exe Acme_setup.exe
start_product shrunk.exe shrunk.out
check "the shrunk program still starts" contains shrunk.out "product acme_win"

wine "$pack_exe" --stub "$(winepath -w "$stub")" --config acme.json --skin skin --package big.zip --icon acme.ico \
  -o windows.exe >/dev/null 2>&1
check "the Windows build of the packer writes the same bytes" cmp -s Acme_setup.exe windows.exe

# --- refusals: one line on stderr, no output left
printf '{"SoftId": "acme_win"}' > noxp.json
printf '{"SoftId": "acme_win", "XPSupported": false, "AfterUninstallBat": "..\\\\..\\\\evil.bat"}' > climbs.json
cp -r skin skin-text && echo "not a picture" > skin-text/logo.png
cp -r skin skin-16 && convert -size 20x20 xc:gray -depth 16 PNG48:skin-16/minilogo.png
echo "not an archive" > notzip.zip
echo "not a program" > notpe.exe
"$buildtool" check-config noxp.json 2> build.err
refusal() {  # refusal DESCRIPTION EXPECTED ARGS...
  local what=$1 expected=$2; shift 2
  rm -f refused.exe
  "$pack" "$@" -o refused.exe >refusal.out 2>refusal.err
  local rc=$?
  check "refused: $what" [ $rc -ne 0 ]
  check "  in one line on stderr" lines refusal.err 1
  check "  saying \"$expected\"" contains refusal.err "$expected"
  check "  with no output left" [ ! -e refused.exe ]
  check "  and no temporary file" no_litter
}
refusal "a configuration that fails validation" "$(cat build.err)" --stub "$stub" --config noxp.json
refusal "a script name that climbs out of the product's folder" \
  'climbs.json: error: "AfterUninstallBat" must name a file or folder inside' --stub "$stub" --config climbs.json
refusal "a skin picture that is not a PNG" "logo.png: error: not a PNG picture" --stub "$stub" --config acme.json --skin skin-text
refusal "a PNG of 16-bit depth" "minilogo.png: error: a PNG of 16-bit depth" --stub "$stub" --config acme.json --skin skin-16
refusal "a package that is not a ZIP archive" "notzip.zip: error: not a ZIP archive" --stub "$stub" --config acme.json --package notzip.zip
refusal "a stub that is no program" "notpe.exe: error: not a Windows program" --stub notpe.exe --config acme.json
refusal "a program that is not the setup program" "error: not a setup program" --stub "$other_exe" --config acme.json
refusal "a missing stub" "error: cannot be read" --stub missing.exe --config acme.json
# --- the screens: per-monitor DPI awareness, double-size pictures, the windows' texts
check "the manifest declares per-monitor DPI awareness" contains stub.manifest "PerMonitorV2"
cp -r skin skin-1x && rm skin-1x/logo@2x.png
"$pack" --stub "$stub" --config acme.json --skin skin-1x -o onesize.exe >/dev/null 2>onesize.err
check "a logo given without logo@2x.png drops the stub's double-size logo" bash -c "! listing onesize.exe | grep -q 'Name: \"LOGO_2X\"'"
check "  and says so" contains onesize.err "no logo@2x.png beside it"
mkdir -p texts && sed 's/^btnInstallText=.*/btnInstallText=Get it now/' "$root/resources/lang/en.lang" > texts/en.lang
"$pack" --stub "$stub" --config acme.json --texts texts -o worded.exe >/dev/null 2>&1
check "the vendor's wording of the English texts is embedded" same_resource worded.exe LANG EN texts/en.lang
mkdir -p texts-short && grep -v '^MsgConfirmQuit=' texts/en.lang > texts-short/en.lang
convert -size 100x100 xc:gray PNG32:skin-1x/logo@2x.png
refusal "a double-size picture not twice its picture" "logo@2x.png: error: a picture of 100x100; twice logo.png is 192x192" \
  --stub "$stub" --config acme.json --skin skin-1x
refusal "an English table without every text" "en.lang: error: no text for [TranMsg] MsgConfirmQuit" \
  --stub "$stub" --config acme.json --texts texts-short

printf '{"SoftId":"a","XPSupported":false,"Colour":"red"}' > extra.json
"$pack" --stub "$stub" --config extra.json -o warned.exe >/dev/null 2>warn.err
"$buildtool" check-config extra.json 2> build-warn.err
check "warnings are the build's own" cmp -s warn.err build-warn.err

# --- signing with an authority made here
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Acme Test Signer" 2>/dev/null
printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' > signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem 2>/dev/null
echo "secret-pass" > pass.txt
openssl pkcs12 -export -in signer.pem -inkey signer.key -passout file:pass.txt -out signer.p12 2>/dev/null

"$pack" --stub "$stub" --config acme.json --skin skin --package big.zip --icon acme.ico \
  --sign-cert signer.pem --sign-key signer.key -o signed.exe >signed.out 2>signed.err
check "signing with a PEM certificate and key succeeds" [ $? -eq 0 ]
check "the packer says it signed" contains signed.out "SHA-256"
osslsigncode verify -CAfile ca.pem -in signed.exe > verify.out 2>&1
check "osslsigncode accepts the signature against the test authority" [ $? -eq 0 ]
check "the digest is SHA-256" contains verify.out "SHA256"
python3 "$here/resource_bytes.py" signed.exe FILE UNINSTALLER > signed-unin.exe
osslsigncode verify -CAfile ca.pem -in signed-unin.exe > verify-unin.out 2>&1
check "the embedded uninstaller carries a valid signature of its own" [ $? -eq 0 ]
check "  by the same signer" contains verify-unin.out "Acme Test Signer"
"$pack" --stub "$stub" --config acme.json --sign-cert signer.p12 --sign-pass-file pass.txt -o signed12.exe >/dev/null 2>&1
osslsigncode verify -CAfile ca.pem -in signed12.exe >/dev/null 2>&1
check "a PKCS#12 bundle signs too" [ $? -eq 0 ]
"$pack" --stub signed.exe --config acme.json --skin skin --package big.zip --icon acme.ico -o unsigned.exe >/dev/null 2>&1
check "re-stamping a signed program drops the old signature" \
  bash -c "! osslsigncode verify -CAfile ca.pem -in unsigned.exe >/dev/null 2>&1"
check "  leaving the same bytes as stamping the stub" cmp -s Acme_setup.exe unsigned.exe
start_product unsigned.exe unsigned.out
check "  and a program that starts" contains unsigned.out "product acme_win"
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "/CN=Other" 2>/dev/null
refusal "a key that does not belong to the certificate" "error: signing failed" \
  --stub "$stub" --config acme.json --sign-cert signer.pem --sign-key other.key
refusal "a time-stamp server that does not answer" "error: signing failed" \
  --stub "$stub" --config acme.json --sign-cert signer.pem --sign-key signer.key --timestamp http://127.0.0.1:9/

# --- package keys: stamped before signing, so the signature covers them
"$pack" keygen -o vendor >/dev/null && "$pack" keygen -o vendor2 >/dev/null
check "keygen: the private key is for its owner only" [ "$(stat -c %a vendor.key)" = 600 ]
"$pack" --stub "$stub" --config acme.json --package-key vendor.pub --package-key vendor2.pub \
  --sign-cert signer.pem --sign-key signer.key -o keyed.exe >keyed.out 2>keyed.err
check "stamping two package keys and signing succeeds" [ $? -eq 0 ]
cat vendor.pub vendor2.pub > both.pub
check "the keys are embedded as PEM in the order given" same_resource keyed.exe FILE PACKAGEKEYS both.pub
key_id() { openssl pkey -pubin -in "$1" -outform DER | sha256sum | cut -c1-16; }
check "the summary names both keys" contains keyed.out "vendor.pub (key $(key_id vendor.pub)), vendor2.pub (key $(key_id vendor2.pub))"
osslsigncode verify -CAfile ca.pem -in keyed.exe >/dev/null 2>&1
check "the Authenticode signature holds" [ $? -eq 0 ]
# Another key put in place of the first, byte for byte, breaks the signature.
python3 - keyed.exe vendor.pub vendor2.pub tampered.exe <<'PY'
import sys
data, first, second = (open(f, "rb").read() for f in sys.argv[1:4])
body = lambda pem: b"".join(pem.split(b"\n")[1:3])
assert data.count(body(first)) == 1
open(sys.argv[4], "wb").write(data.replace(body(first), body(second)))
PY
check "a key swapped in the signed program breaks its signature" \
  bash -c "! osslsigncode verify -CAfile ca.pem -in tampered.exe >/dev/null 2>&1"
"$pack" --stub keyed.exe --config acme.json -o rekeyed.exe >rekeyed.out 2>&1
check "re-stamping without --package-key keeps the keys" same_resource rekeyed.exe FILE PACKAGEKEYS both.pub
check "  and says so" contains rekeyed.out "package keys   kept from the stub"
"$pack" --stub "$stub" --config acme.json -o nokeys.exe >nokeys.out 2>&1
check "without keys the summary says downloads are not checked" contains nokeys.out "not checked for a signature"
"$pack" --stub "$stub" --config acme.json --package-key vendor.pub -o keyed-linux.exe >/dev/null 2>&1
wine "$pack_exe" --stub "$(winepath -w "$stub")" --config acme.json --package-key vendor.pub -o keyed-windows.exe >/dev/null 2>&1
check "the Windows build stamps the same keys" cmp -s keyed-linux.exe keyed-windows.exe
wine "$pack_exe" keygen -o winkey >/dev/null 2>winkey.err
check "the Windows build makes no private keys" contains winkey.err "only the Linux build of setup-pack"
"$pack" keygen -o vendor3 >/dev/null
refusal "a third package key" "error: --package-key is given more than twice" --stub "$stub" --config acme.json \
  --package-key vendor.pub --package-key vendor2.pub --package-key vendor3.pub
refusal "a private key given as package key" "vendor.key: error: holds a private key" --stub "$stub" --config acme.json \
  --package-key vendor.key

echo "setup-pack: $failures failed"
[ "$failures" -eq 0 ]
