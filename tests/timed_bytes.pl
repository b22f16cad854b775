#!/usr/bin/perl
# A byte log with the time each piece arrived: what it reads (tmux
# pipe-pane's copy of what a pane was sent) is appended to LOG as it came,
# and one line per piece to LOG.times: the time (seconds since the epoch,
# to the microsecond) and the length of LOG once the piece was in.
#
#   tmux pipe-pane -o "perl tests/timed_bytes.pl LOG"
use strict;
use warnings;
use Time::HiRes qw(time);

my $file = shift or die "usage: timed_bytes.pl LOG\n";
open(my $log, '>>:raw', $file) or die "cannot write $file\n";
open(my $times, '>>', "$file.times") or die "cannot write $file.times\n";
my $length = -s $file || 0;
binmode STDIN;
for (;;) {
  my $got = sysread(STDIN, my $piece, 65536);
  last unless $got;
  my $at = time;
  syswrite($log, $piece) == $got or die "cannot write $file\n";
  $length += $got;
  syswrite($times, sprintf("%.6f %d\n", $at, $length));
}
