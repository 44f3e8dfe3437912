<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English plural forms of the count texts (CountText.h). -->
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Vornhelm</name>
    <message numerus="yes">
        <source>%n session(s)</source>
        <translation>
            <numerusform>%n session</numerusform>
            <numerusform>%n sessions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%n match</numerusform>
            <numerusform>%n matches</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n host(s) from ~/.ssh/config.</source>
        <translation>
            <numerusform>Imported %n host from ~/.ssh/config.</numerusform>
            <numerusform>Imported %n hosts from ~/.ssh/config.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n command(s) in this group and its subgroups</source>
        <translation>
            <numerusform>%n command in this group and its subgroups</numerusform>
            <numerusform>%n commands in this group and its subgroups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n command(s)</source>
        <translation>
            <numerusform>%n command</numerusform>
            <numerusform>%n commands</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n button bar(s)</source>
        <translation>
            <numerusform>%n button bar</numerusform>
            <numerusform>%n button bars</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n bar(s)</source>
        <translation>
            <numerusform>%n bar</numerusform>
            <numerusform>%n bars</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n run(s)</source>
        <translation>
            <numerusform>%n run</numerusform>
            <numerusform>%n runs</numerusform>
        </translation>
    </message>
</context>
</TS>
