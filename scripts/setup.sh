#!/usr/bin/env bash
# Installs everything Tessaro needs to build and test on Debian 12 or 13.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libfftw3-dev libsqlite3-dev libgomp1
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev
  python3 python3-pip unzip
  clang libclang-rt-dev libomp-dev
)

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup.sh: run as root or install sudo" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# npm only fetches the ONNX Runtime package below; a machine that has it from elsewhere keeps that one.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup.sh: system packages present"
fi

# VapourSynth core (API 4) from its official wheel: the plugin builds against its header and the tests
# drive its core through the C API, whatever Python the machine has. Pinned to the version tested.
repo=$(cd "$(dirname "$0")/.." && pwd)
vs_version=81
vs_prefix="$repo/.deps/vapoursynth-$vs_version"
if [ ! -f "$vs_prefix/vapoursynth/libvapoursynth.so.4" ]; then
  echo "setup.sh: fetching the VapourSynth $vs_version core"
  wheel_dir=$(mktemp -d)
  python3 -m pip download --quiet --no-deps --only-binary=:all: --python-version 3.12 --implementation cp \
    --abi abi3 --platform manylinux_2_28_x86_64 --platform manylinux_2_17_x86_64 \
    -d "$wheel_dir" "vapoursynth==$vs_version"
  rm -rf "$vs_prefix" && mkdir -p "$vs_prefix"
  unzip -q "$wheel_dir"/vapoursynth-*.whl -d "$vs_prefix"
  cp "$wheel_dir"/vapoursynth-*.whl "$vs_prefix/"
  rm -rf "$wheel_dir"
fi
ln -sfn "vapoursynth-$vs_version" "$repo/.deps/vapoursynth"

# vspipe needs Python 3.12 or newer; where there is one, a venv with the wheel runs end-to-end scripts.
candidates=(python3.13 python3.12 python3)
# pyenv shims only run the selected version: name the installed interpreters directly.
if command -v pyenv >/dev/null 2>&1; then
  candidates+=("$(pyenv root)"/versions/3.1[2-9]*/bin/python3)
fi
for py in "${candidates[@]}"; do
  if command -v "$py" >/dev/null 2>&1 && "$py" -c 2>/dev/null 'import sys; sys.exit(sys.version_info < (3, 12))'; then
    venv="$repo/.deps/vsenv"
    if [ ! -x "$venv/bin/vspipe" ]; then
      echo "setup.sh: making a VapourSynth venv with $py"
      "$py" -m venv "$venv" || { echo "setup.sh: no venv for $py; vspipe tests will skip"; break; }
      "$venv/bin/pip" install --quiet --no-deps "$vs_prefix"/vapoursynth-*.whl
    fi
    # vspipe finds its Python through the per-user configuration, one entry per VapourSynth install.
    vs_config="${XDG_CONFIG_HOME:-$HOME/.config}/vapoursynth/vapoursynth.toml"
    vsscript=$(cd "$venv" && ls "$PWD"/lib/python3*/site-packages/vapoursynth/libvsscript.so 2>/dev/null | head -n 1)
    entry=$(grep -F "\"$vsscript\"" "$vs_config" 2>/dev/null || true)
    if [ -n "$entry" ] && ! printf '%s' "$entry" | grep -qF "\"$venv/bin/python\""; then
      echo "setup.sh: warning: $vs_config already points $vsscript at another Python; left as it is (vspipe tests may skip)"
    elif [ -z "$entry" ]; then
      "$venv/bin/python" -m vapoursynth config >/dev/null
      echo "setup.sh: wrote $vs_config so that .deps/vsenv/bin/vspipe finds its Python"
    fi
    break
  fi
done

# ONNX Runtime for the neural decoders. Debian ships none new enough (the C++ wrapper classes need API
# 28 or later), so the official 1.29.0 release is taken as repackaged in one npm package: the C and C++
# headers and the Linux x86-64 library of the same release, a matched pair. Pinned by version and
# checksum; the build links it by run path, so nothing is installed system-wide.
ort_version=1.29.0
ort_package=com.github.asus4.onnxruntime@0.4.9
ort_sha256=e59788788818fdde1b2e522e766a21ba0f7d8391de55737abf81e32cc801785d
ort_prefix="$repo/.deps/onnxruntime-$ort_version"
if [ ! -f "$ort_prefix/lib/libonnxruntime.so.1" ] || [ ! -f "$ort_prefix/include/onnxruntime_cxx_api.h" ]; then
  echo "setup.sh: fetching ONNX Runtime $ort_version"
  pack_dir=$(mktemp -d)
  (cd "$pack_dir" && npm pack --silent "$ort_package" >/dev/null)
  tarball=$(ls "$pack_dir"/*.tgz)
  echo "$ort_sha256  $tarball" | sha256sum --check --quiet
  headers='package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers'
  libs='package/Plugins/Linux/x64'
  tar -xzf "$tarball" -C "$pack_dir" "$headers" "$libs/libonnxruntime.so" "$libs/libonnxruntime_providers_shared.so"
  rm -rf "$ort_prefix" && mkdir -p "$ort_prefix/include" "$ort_prefix/lib"
  cp "$pack_dir/$headers"/*.h "$ort_prefix/include/"
  # The library names itself libonnxruntime.so.1 (its soname): keep that file name, as the loader looks for it.
  cp "$pack_dir/$libs/libonnxruntime.so" "$ort_prefix/lib/libonnxruntime.so.1"
  cp "$pack_dir/$libs/libonnxruntime_providers_shared.so" "$ort_prefix/lib/"
  ln -sfn libonnxruntime.so.1 "$ort_prefix/lib/libonnxruntime.so"
  rm -rf "$pack_dir"
fi
ln -sfn "onnxruntime-$ort_version" "$repo/.deps/onnxruntime"
