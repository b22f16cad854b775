#!/usr/bin/perl
# The 80x25 screen a terminal shows after the first N bytes of a byte log
# (tmux pipe-pane) of the programs, as 25 lines of text.
#
#   tests/screen_from_bytes.pl LOG BYTES
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use ByteScreen;

my ($file, $length) = @ARGV;
open(my $in, '<:raw', $file) or die "cannot read $file\n";
my $bytes = '';
read($in, $bytes, $length);
my $screen = ByteScreen->new;
$screen->feed($bytes);
binmode(STDOUT, ':encoding(UTF-8)');
print "$_\n" for $screen->lines;
