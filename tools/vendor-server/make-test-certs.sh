#!/usr/bin/env bash
# make-test-certs.sh DIR
#
# A throw-away certificate authority for the HTTPS tests, made afresh each run
# and trusted only where a test puts it (a Wine prefix), never on the host:
#   ca.pem, ca.der        the test authority
#   good.pem/.key         for 127.0.0.1, issued by it
#   wrongname.pem/.key    for another host name only, issued by it
#   untrusted.pem/.key    for 127.0.0.1, issued by a second authority nobody trusts
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

authority() {  # authority NAME CN
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() {  # leaf NAME AUTHORITY CN SUBJECT_ALT_NAMES
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 30 -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

authority ca "WebSetup Test CA"
authority rogue "WebSetup Rogue CA"
leaf good ca 127.0.0.1 "IP:127.0.0.1,DNS:127.0.0.1"
leaf wrongname ca wrong.invalid "DNS:wrong.invalid"
leaf untrusted rogue 127.0.0.1 "IP:127.0.0.1,DNS:127.0.0.1"
openssl x509 -in ca.pem -outform DER -out ca.der
