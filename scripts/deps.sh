# Sourced by scripts/test and scripts/demo: makes sure the Debian packages the
# build needs are present. As root it installs what is missing; otherwise it
# names the packages and stops.
ovra_packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libdrm-dev
  libbenchmark-dev libsqlite3-dev pkg-config python3 python3-pytest python3-pip
  ansible-core python3-yaml python3-venv openssh-server openssh-client
  libsystemd-dev systemd dpkg-dev man-db zsh clang-format
  # The session backends (X11, wlroots, Mutter) and the display servers their tests start.
  libx11-dev libxrandr-dev libxext-dev libwayland-dev libwayland-bin wayland-protocols
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils sway wlr-randr mutter dbus-daemon
  dbus-session-bus-common libglib2.0-bin)

ovra_ensure_packages() {
  local missing=()
  for p in "${ovra_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
