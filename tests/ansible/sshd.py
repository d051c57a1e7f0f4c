"""An OpenSSH server of the test's own on the loopback: a private configuration on
a free high port, a host key and a client key made for the run, the test's user
alone allowed in with that key. Run as root it is a real sshd with privilege
separation; as another user sshd may refuse to start, and SshdUnavailable says why."""

import os
import pwd
import socket
import subprocess
import time

SSHD = "/usr/sbin/sshd"
START_TIMEOUT = 15.0


class SshdUnavailable(Exception):
    """No SSH server could be started here; the message says why."""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def keygen(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "ovra-test", "-f",
                    str(path)], check=True, timeout=60)


class Sshd:
    def __init__(self, folder):
        self.folder = folder
        self.user = pwd.getpwuid(os.geteuid()).pw_name
        self.port = free_port()
        self.client_key = folder / "client_ed25519"
        self.known_hosts = folder / "known_hosts"
        self.log = folder / "sshd.log"
        self.process = None

    def start(self):
        if not os.path.exists(SSHD):
            raise SshdUnavailable("%s is missing: install openssh-server (scripts/deps.sh)" % SSHD)
        self.folder.mkdir(mode=0o700, exist_ok=True)
        host_key = self.folder / "host_ed25519"
        keygen(host_key)
        keygen(self.client_key)
        authorized = self.folder / "authorized_keys"
        authorized.write_text((self.folder / "client_ed25519.pub").read_text())
        authorized.chmod(0o600)
        self.known_hosts.write_text("[127.0.0.1]:%d %s" % (
            self.port, (self.folder / "host_ed25519.pub").read_text()))
        config = self.folder / "sshd_config"
        config.write_text("\n".join([
            "Port %d" % self.port,
            "ListenAddress 127.0.0.1",
            "HostKey %s" % host_key,
            "PidFile %s" % (self.folder / "sshd.pid"),
            "AuthorizedKeysFile %s" % authorized,
            "AllowUsers %s" % self.user,
            "PubkeyAuthentication yes",
            "PasswordAuthentication no",
            "KbdInteractiveAuthentication no",
            "PermitRootLogin prohibit-password",
            "UsePAM no",
            # The test's folders are not root's own, as StrictModes wants them.
            "StrictModes no",
            "PrintMotd no",
            "Subsystem sftp internal-sftp",
            "",
        ]))
        if os.geteuid() == 0:
            # Debian's service makes the privilege separation folder at boot;
            # a machine that never ran the service lacks it.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        check = subprocess.run([SSHD, "-t", "-f", str(config)], capture_output=True, text=True,
                               timeout=60)
        if check.returncode != 0:
            raise SshdUnavailable("sshd refuses the test's configuration as %s: %s"
                                  % (self.user, check.stderr.strip()))
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([SSHD, "-D", "-e", "-f", str(config)],
                                            stdout=log, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SshdUnavailable("sshd ended at start as %s: %s"
                                      % (self.user, self.log.read_text().strip()))
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise SshdUnavailable("sshd did not listen on port %d within %.0f s: %s"
                              % (self.port, START_TIMEOUT, self.log.read_text().strip()))

    def host_vars(self):
        """What an inventory host needs to be reached through this server."""
        return {
            "ansible_connection": "ssh",
            "ansible_host": "127.0.0.1",
            "ansible_port": self.port,
            "ansible_user": self.user,
            "ansible_ssh_private_key_file": str(self.client_key),
            "ansible_ssh_common_args": "-F /dev/null -o UserKnownHostsFile=%s "
                                       "-o StrictHostKeyChecking=yes -o IdentitiesOnly=yes "
                                       "-o BatchMode=yes" % self.known_hosts,
        }

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.process = None
