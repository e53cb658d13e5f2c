#!/usr/bin/env bash
# A real network share on this machine, for the tests and the benchmark:
# a server of the script's own on 127.0.0.1, and its share mounted through
# a network client.
#
#   share.sh start sshfs|sshfs-nocache|smb MOUNT [--export DIR] [CLIENT-OPTION...]
#       Starts the server and mounts its share on MOUNT (made if missing).
#       The server's state lives in MOUNT.share/ beside it; the directory
#       the share exports is DIR, by default MOUNT.share/export (for
#       sshfs-nocache, the mount has no attribute, directory or data
#       caches). A CLIENT-OPTION
#       is passed to the client (sshfs's own, e.g. -o ssh_command=...).
#       Prints "export DIR", "port N" and, for smb, "share PATH": the
#       directory below MOUNT that is the share (MOUNT/127.0.0.1:N/share).
#       For a benchmark with a proxy between client and server:
#       SHARE_SERVER_PORT=N chooses the server's port, SHARE_CLIENT_PORT=M
#       the port the client connects to (the proxy's), and
#       SHARE_SFTP_LOG_LEVEL=DEBUG3 (for one) has the SFTP server log each
#       request to MOUNT.share/sftp.log.
#   share.sh stop MOUNT
#       Unmounts MOUNT, stops the servers the script started (by their
#       PIDs), and removes MOUNT.share/.
#   share.sh check sshfs|smb
#       Exit status 0 when this machine can make that share; otherwise 77
#       and one line on standard error saying what is missing.
#
# sshfs: /usr/sbin/sshd -D with a configuration, host key and user key
# made in the state directory, on a free port of 127.0.0.1; never the
# system's sshd. smb: smbd with a configuration of its own (its own state,
# lock, cache, private, pid and log directories; a guest share of
# MOUNT.share/export) in a session of its own, since smbd signals its whole
# process group when it ends, mounted with smbnetfs under a HOME of the
# script's own (MOUNT.share/home).
set -euo pipefail

die() { echo "share.sh: $*" >&2; exit 1; }

missing() {
  local kind=$1 what=()
  [ -c /dev/fuse ] || what+=("/dev/fuse")
  command -v ss >/dev/null || what+=("ss (Debian's iproute2)")
  command -v fusermount3 >/dev/null || command -v fusermount >/dev/null || what+=("fusermount (Debian's fuse3)")
  case $kind in
    sshfs*)
      command -v sshfs >/dev/null || what+=("sshfs (Debian's sshfs)")
      [ -x /usr/sbin/sshd ] || what+=("/usr/sbin/sshd (Debian's openssh-server)")
      command -v ssh-keygen >/dev/null || what+=("ssh-keygen (Debian's openssh-client)")
      ;;
    smb)
      command -v smbd >/dev/null || [ -x /usr/sbin/smbd ] || what+=("smbd (Debian's samba)")
      command -v smbnetfs >/dev/null || what+=("smbnetfs (Debian's smbnetfs)")
      # smbd changes to the share's user for every client: it starts as root.
      [ "$(id -u)" -eq 0 ] || what+=("root (smbd starts as root)")
      ;;
    *) die "unknown share kind: $kind" ;;
  esac
  [ ${#what[@]} -eq 0 ] || echo "${what[*]}"
}

# free_port: a TCP port of 127.0.0.1 that nothing listens on now.
free_port() {
  local port used
  used=$(ss -Hltn 2>/dev/null | awk '{print $4}' | sed 's/.*://')
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 40000))
    grep -qx "$port" <<<"$used" || { echo "$port"; return; }
  done
  die "no free port found"
}

# wait_for TEST...: polls the test for up to 10 s.
wait_for() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

listening() { ss -Hltn 2>/dev/null | grep -q "127.0.0.1:$1 "; }

mounted() { grep -q " $(realpath "$1") " /proc/self/mountinfo; }

unmount() {
  local mount=$1
  mounted "$mount" || return 0
  fusermount3 -u "$mount" 2>/dev/null || fusermount -u "$mount" 2>/dev/null || umount "$mount" 2>/dev/null ||
    fusermount3 -uz "$mount" 2>/dev/null || true
  wait_for eval "! mounted '$mount'" || echo "share.sh: $mount is still mounted" >&2
}

# stop_pid FILE: ends the process whose PID the file holds, and waits for it.
stop_pid() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  wait_for eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
}

start_sshfs() {
  local kind=$1 mount=$2 state=$3
  shift 3
  local port user
  user=$(id -un)
  # sshd started by root separates privileges into this empty directory,
  # which the system's ssh service makes at its start.
  [ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$state/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$state/user_key"
  cp "$state/user_key.pub" "$state/authorized_keys"
  chmod 600 "$state/authorized_keys"
  local attempt
  for attempt in 1 2 3; do
    port=${SHARE_SERVER_PORT:-$(free_port)}
    cat >"$state/sshd_config" <<EOF
ListenAddress 127.0.0.1:$port
HostKey $state/host_key
PidFile $state/sshd.pid
AuthorizedKeysFile $state/authorized_keys
AllowUsers $user
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp /usr/lib/openssh/sftp-server -e -l ${SHARE_SFTP_LOG_LEVEL:-ERROR} 2>>$state/sftp.log
EOF
    /usr/sbin/sshd -D -f "$state/sshd_config" -E "$state/sshd.log" </dev/null >/dev/null 2>&1 &
    echo $! >"$state/sshd.pid.own"
    wait_for eval "listening $port || ! kill -0 \$(cat '$state/sshd.pid.own') 2>/dev/null" || true
    listening "$port" && break
    stop_pid "$state/sshd.pid.own"
    [ "$attempt" -lt 3 ] || die "sshd did not start: $(tail -3 "$state/sshd.log" 2>/dev/null)"
  done
  local options=(-p "${SHARE_CLIENT_PORT:-$port}" -o IdentityFile="$state/user_key" -o IdentitiesOnly=yes -o BatchMode=yes
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR)
  if [ "$kind" = sshfs-nocache ]; then
    options+=(-o cache=no -o dir_cache=no -o attr_timeout=0 -o entry_timeout=0 -o negative_timeout=0 -o direct_io)
  fi
  sshfs "$user@127.0.0.1:$exported" "$mount" "${options[@]}" "$@" </dev/null >/dev/null 2>>"$state/sshfs.log" ||
    die "sshfs did not mount: $(tail -3 "$state/sshfs.log" "$state/sshd.log" 2>/dev/null)"
  wait_for mounted "$mount" || die "sshfs did not mount $mount"
  echo "export $exported"
  echo "port $port"
}

start_smb() {
  local mount=$1 state=$2
  shift 2
  local port user smbd
  user=$(id -un)
  smbd=$(command -v smbd || echo /usr/sbin/smbd)
  mkdir -p "$state"/{samba/state,samba/lock,samba/cache,samba/private,samba/pid,samba/ncalrpc,samba/log,home/.smb}
  local attempt
  for attempt in 1 2 3; do
    port=${SHARE_SERVER_PORT:-$(free_port)}
    cat >"$state/smb.conf" <<EOF
[global]
  server role = standalone server
  workgroup = WORKGROUP
  netbios name = SHAREFIXTURE
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $port
  disable netbios = yes
  state directory = $state/samba/state
  lock directory = $state/samba/lock
  cache directory = $state/samba/cache
  private dir = $state/samba/private
  pid directory = $state/samba/pid
  ncalrpc dir = $state/samba/ncalrpc
  log file = $state/samba/log/smbd.log
  max log size = 0
  passdb backend = tdbsam:$state/samba/private/passdb.tdb
  map to guest = Bad User
  guest account = $user
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2
[share]
  path = $exported
  guest ok = yes
  guest only = yes
  read only = no
  force user = $user
  create mask = 0777
  directory mask = 0777
EOF
    # smbd makes no session of its own here: setsid gave it one.
    setsid "$smbd" --foreground --no-process-group --configfile="$state/smb.conf" \
      </dev/null >"$state/samba/log/stdout" 2>&1 &
    echo $! >"$state/smbd.pid.own"
    wait_for eval "listening $port || ! kill -0 \$(cat '$state/smbd.pid.own') 2>/dev/null" || true
    listening "$port" && break
    stop_pid "$state/smbd.pid.own"
    [ "$attempt" -lt 3 ] || die "smbd did not start: $(tail -3 "$state/samba/log/smbd.log" 2>/dev/null)"
  done
  # The client's own configuration: libsmbclient reads ~/.smb/smb.conf,
  # smbnetfs ~/.smb/smbnetfs.conf.
  cat >"$state/home/.smb/smb.conf" <<EOF
[global]
  workgroup = WORKGROUP
  client min protocol = SMB2
  state directory = $state/home/.smb
  lock directory = $state/home/.smb
  cache directory = $state/home/.smb
  private dir = $state/home/.smb
  log file = $state/samba/log/client.log
EOF
  cat >"$state/home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers false
use_libsecret false
auth "guest" ""
EOF
  : >"$state/home/.smb/smbnetfs.auth"
  : >"$state/home/.smb/smbnetfs.host"
  # smbnetfs ignores the auth lines of a configuration that others may read.
  chmod 600 "$state/home/.smb/"*
  HOME=$state/home smbnetfs "$mount" -o config="$state/home/.smb/smbnetfs.conf" \
    -o log_file="$state/samba/log/smbnetfs.log" "$@" </dev/null >/dev/null 2>>"$state/samba/log/smbnetfs.stderr" ||
    die "smbnetfs did not mount: $(tail -3 "$state/samba/log/smbnetfs.log" 2>/dev/null)"
  wait_for mounted "$mount" || die "smbnetfs did not mount $mount"
  pgrep -n -f "^smbnetfs $mount" >"$state/smbnetfs.pid.own" 2>/dev/null || true
  # The server's port goes in the path, as in an smb:// address.
  local share="$mount/127.0.0.1:${SHARE_CLIENT_PORT:-$port}/share"
  wait_for ls "$share" >/dev/null 2>&1 || die "the share does not show as $share: $(tail -3 "$state/samba/log/smbd.log")"
  echo "export $exported"
  echo "port $port"
  echo "share $share"
}

[ $# -ge 1 ] || die "usage: share.sh start KIND MOUNT [OPTION...] | stop MOUNT | check KIND"
case $1 in
  check)
    [ $# -eq 2 ] || die "usage: share.sh check sshfs|smb"
    lack=$(missing "$2")
    [ -z "$lack" ] && exit 0
    echo "share.sh: this machine cannot make a $2 share; it lacks: $lack" >&2
    exit 77
    ;;
  start)
    [ $# -ge 3 ] || die "usage: share.sh start sshfs|sshfs-nocache|smb MOUNT [OPTION...]"
    kind=$2
    mount=$3
    shift 3
    exported=
    if [ "${1:-}" = --export ]; then
      [ $# -ge 2 ] || die "--export needs a directory"
      exported=$(realpath "$2")
      shift 2
    fi
    lack=$(missing "$kind")
    [ -z "$lack" ] || { echo "share.sh: this machine cannot make a $kind share; it lacks: $lack" >&2; exit 77; }
    mkdir -p "$mount"
    mount=$(realpath "$mount")
    state=$mount.share
    [ ! -e "$state" ] || die "$state exists: stop the share first"
    mkdir -p "$state"
    chmod 700 "$state"
    if [ -z "$exported" ]; then
      exported=$state/export
      mkdir -p "$exported"
      chmod 777 "$exported"
    fi
    # A start that fails midway takes down what it started.
    trap '"$0" stop "$mount"' EXIT
    case $kind in
      sshfs | sshfs-nocache) start_sshfs "$kind" "$mount" "$state" "$@" ;;
      smb) start_smb "$mount" "$state" "$@" ;;
    esac
    trap - EXIT
    ;;
  stop)
    [ $# -eq 2 ] || die "usage: share.sh stop MOUNT"
    mount=$(realpath -m "$2")
    state=$mount.share
    [ -d "$mount" ] && unmount "$mount"
    stop_pid "$state/smbnetfs.pid.own"
    stop_pid "$state/sshd.pid.own"
    stop_pid "$state/smbd.pid.own"
    rm -rf "$state"
    ;;
  *) die "unknown command: $1" ;;
esac
