#!/usr/bin/env bash
# A setup file signed after it was built, as a vendor signs one: a throwaway self-signed certificate
# made with openssl, the setup file written by mkmedia (with the stand-in runtime and tvkruntime.jar),
# then signed with osslsigncode, which puts the signature into a certificate table behind the block.
# Leaves "setup.exe" (unsigned) and "signed.exe" in OUTPUT.
# Usage: sign_setup.sh OUTPUT BUILD_DIR
set -euo pipefail
out=$1 build=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)"; exit 1; }
done
rm -rf "$out"
bash "$here/pack_runtime.sh" "$out" "$build/bin" "$build/standin"
cp "$build/bin/mediastub.exe" "$build/standin/tvkruntime.jar" "$out/"
cat > "$out/setup.txt" <<'DESCRIPTION'
product Signed Setup
file tvkruntime.jar tvkruntime.jar
file jre.tar.gz jre.tar.gz
DESCRIPTION
(cd "$out" && bash "$here/../../scripts/wine-run.sh" "$build/bin/mkmedia.exe" mediastub.exe setup.txt setup.exe)
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Signed Setup test" \
  -keyout "$out/key.pem" -out "$out/cert.pem" 2>/dev/null
osslsigncode sign -certs "$out/cert.pem" -key "$out/key.pem" -n "Signed Setup" \
  -in "$out/setup.exe" -out "$out/signed.exe"
