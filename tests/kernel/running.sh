#!/bin/sh
# SPDX-License-Identifier: MIT
# A child the shell has not reaped yet is a zombie, not running.
[ -e /proc/$1/status ] && ! grep -q "^State:.*Z" /proc/$1/status
