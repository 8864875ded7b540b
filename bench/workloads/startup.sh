#!/bin/sh
# Start-up and exit of a shell that runs nothing.
# bench-command: -c :
# bench-repeat: 200
:
