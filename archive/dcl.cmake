# Codec sources are listed here once they exist (tarvo_dcl, both trees).
