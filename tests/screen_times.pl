#!/usr/bin/perl
# When texts came into view and went out of it, from a byte log with its
# times (tests/timed_bytes.pl): the log is played piece by piece on an 80x25
# grid, and for each text the first time after FROM (seconds since the
# epoch) that the grid showed it is printed, then the first time after that
# it no longer did; "-" for never. One line per text: "shown gone". A text
# that starts with "=" stands for the bytes after it: the time is that of
# the piece that brought them (after FROM), and they are never gone. An
# empty text is the first piece after FROM.
#
#   tests/screen_times.pl LOG FROM TEXT...
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use ByteScreen;
use Encode qw(decode);

my ($file, $from, @texts) = @ARGV;
@texts = map { decode('UTF-8', $_) } @texts;
open(my $in, '<:raw', $file) or die "cannot read $file\n";
open(my $times, '<', "$file.times") or die "cannot read $file.times\n";
my $screen = ByteScreen->new;
my (@shown, @gone);
my $done = 0;
my $all = '';
my $from_offset;
while (my $line = <$times>) {
  my ($at, $end) = split ' ', $line;
  my $piece = '';
  read($in, $piece, $end - $done);
  $done = $end;
  $from_offset //= $done - length $piece if $at >= $from;
  $all .= $piece;
  $screen->feed($piece);
  next if $at < $from;
  for my $i (0 .. $#texts) {
    if ($texts[$i] =~ /^=(.*)/s) {
      $shown[$i] //= $at if index($all, Encode::encode('UTF-8', $1), $from_offset) >= 0;
      next;
    }
    my $on = $screen->shows($texts[$i]);
    if (!defined $shown[$i]) {
      $shown[$i] = $at if $on;
    } elsif (!defined $gone[$i] && !$on) {
      $gone[$i] = $at;
    }
  }
}
print(($shown[$_] // '-') . ' ' . ($gone[$_] // '-') . "\n") for 0 .. $#texts;
