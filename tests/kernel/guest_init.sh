#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# /init of the test guest: mounts, the tests' modules, then either udevd
# with Debian's rules and a shell on the console that the test drives line
# by line, or (msc.systemd on the command line) systemd as PID 1 on a tmpfs
# root whose /usr and /etc are the host's, read-only over 9p, under an
# overlay with udev and the installed project (and what an earlier boot of
# the same guest wrote to /etc, when there is a hoststate share).
/bin/busybox --install -s /bin
export PATH=/usr/local/bin:/usr/bin:/usr/sbin
# The console is a terminal; udevadm and libinput must not page their output.
export SYSTEMD_PAGER=cat PAGER=cat
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
for module in $(cat /etc/guest-modules); do
  modprobe "$module" || echo "guest: modprobe $module failed"
done
if grep -q msc.systemd /proc/cmdline; then
  mkdir -p /mnt/usr /mnt/etc /mnt/layer /newroot
  for share in usr etc layer; do
    mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose "host$share" "/mnt/$share" ||
      echo "guest: cannot mount the host's $share"
  done
  mount -t tmpfs -o mode=0755 tmpfs /newroot
  # A guest that reboots keeps what it wrote to /etc (an enabled unit, say)
  # on the host's hoststate share, from where it is laid back at boot.
  mkdir -p /newroot/.state
  if mount -t 9p -o trans=virtio,version=9p2000.L hoststate /newroot/.state 2>/dev/null; then
    mkdir -p /newroot/.rw
    [ -d /newroot/.state/etc ] && cp -a /newroot/.state/etc /newroot/.rw/etc
  fi
  for dir in usr etc; do
    mkdir -p "/newroot/$dir" "/newroot/.rw/$dir" "/newroot/.rw/$dir.work"
    layers="lowerdir=/mnt/layer/$dir:/mnt/$dir"
    writable="upperdir=/newroot/.rw/$dir,workdir=/newroot/.rw/$dir.work"
    mount -t overlay -o "$layers,$writable" overlay "/newroot/$dir" ||
      echo "guest: cannot lay the overlay on /$dir"
  done
  for link in bin sbin lib lib64; do ln -s "usr/$link" "/newroot/$link"; done
  mkdir -p /newroot/proc /newroot/sys /newroot/dev /newroot/run /newroot/tmp /newroot/root \
    /newroot/var/tmp /newroot/var/log
  chmod 1777 /newroot/tmp /newroot/var/tmp
  exec switch_root /newroot /lib/systemd/systemd
fi
if [ -x /lib/systemd/systemd-udevd ]; then
  /lib/systemd/systemd-udevd --daemon
  udevadm trigger --action=add
  udevadm settle --timeout=20
fi
stty -echo -onlcr
echo "guest: ready"
export PS1="" PS2=""
exec sh
