#!/bin/busybox sh
# /init of the test guest: mounts, the tests' modules, udevd with Debian's
# rules, then a shell on the console that the test drives line by line.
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
if [ -x /lib/systemd/systemd-udevd ]; then
  /lib/systemd/systemd-udevd --daemon
  udevadm trigger --action=add
  udevadm settle --timeout=20
fi
stty -echo -onlcr
echo "guest: ready"
export PS1="" PS2=""
exec sh
